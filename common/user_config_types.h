#pragma once
// The values of the settings store: the 54 shared settings by id, the
// shared block that holds them (byte N is setting N, in every program of the
// suite), and the per-process record kept beside it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// Setting ids; the number is the byte's offset in the shared block and binds
// the viewer, the settings program and the updater alike.
enum UserSettingId : int {
  kIsAutoRun = 0,
  kIsShowHideFolderOrFile = 1,
  kIsHighspeedFileLoadMode = 2,
  kIsDefaultSeePicSoft = 3,
  kIsCloseAppSoftStatus = 4,
  kTopMostAllWnd = 5,
  kIsOpenMoreWnd = 6,
  kPageTurningWaitTips = 7,
  kSaveAutoRename = 8,
  kScreenWndSwitch = 9,
  kMouseWheelStatus = 10,
  kDelFileToTipsDlg = 11,
  // 12 to 46: one association flag per extension, keyed by the upper-case
  // extension (see user_config_keys.h).
  kFirstAssociation = 12,
  kLastAssociation = 46,
  kIsTipfileass = 47,
  kIsEnableViewPlugins = 48,
  kOrderType = 49,
  kSliderPlayLoop = 50,
  kReversePlay = 51,
  kIntervalTime = 52,
  kUpdateType = 53,
};

inline constexpr int kUserSettingCount = 54;

struct UserConfigBlock {
  std::uint8_t IsAutoRun;
  std::uint8_t IsShowHideFolderOrFile;
  std::uint8_t IsHighspeedFileLoadMode;
  std::uint8_t IsDefaultSeePicSoft;
  std::uint8_t IsCloseAppSoftStatus;
  std::uint8_t TopMostAllWnd;
  std::uint8_t IsOpenMoreWnd;
  std::uint8_t PageTurningWaitTips;
  std::uint8_t SaveAutoRename;
  std::uint8_t ScreenWndSwitch;
  std::uint8_t MouseWheelStatus;
  std::uint8_t DelFileToTipsDlg;
  std::uint8_t Association[kLastAssociation - kFirstAssociation + 1];
  std::uint8_t IsTipfileass;
  std::uint8_t IsEnableViewPlugins;
  std::uint8_t OrderType;
  std::uint8_t SliderPlayLoop;
  std::uint8_t ReversePlay;
  std::uint8_t IntervalTime;
  std::uint8_t UpdateType;
};
static_assert(sizeof(UserConfigBlock) == kUserSettingCount);
static_assert(offsetof(UserConfigBlock, MouseWheelStatus) == kMouseWheelStatus);
static_assert(offsetof(UserConfigBlock, IsTipfileass) == kIsTipfileass);
static_assert(offsetof(UserConfigBlock, UpdateType) == kUpdateType);

struct UserConfigInfo {
  bool IsFirstUse = true;
  bool IsDefaultOpenSoft = true;
  std::wstring SelectLangType = L"Chinese";
  std::wstring version = L"UNVERSION";
  std::int64_t InstallTimer = 0;
  std::int64_t lastupdatetimer = 0;
  RECT clientpos;
};

}  // namespace LM
