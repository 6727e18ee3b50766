#pragma once
// The live settings store shared by the viewer, the settings program and the
// updater. Each program maps the same named 54-byte block (byte N is setting
// N, see user_config_types.h), so a byte changed by one program is seen at
// once by the others; the block is backed by the user ini, which each
// program loads into it when it starts and writes when it saves. A few
// values (first use, default viewer, language, version, times, the main
// window's rectangle) belong to this process alone.
//
// Where no shared block can be had (shared memory refused and no usable
// runtime folder for the fallback), the program keeps a block of its own,
// loaded from the user ini as the shared one is: its settings still count,
// only other programs do not see its changes until they are saved. Its saves
// then write only the settings this program changed since it read them, so
// a save never undoes what another program stored meanwhile. Before Init
// every getter gives 0, the language getter an empty text, and setters and
// resets do nothing.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "common/shared_memory.h"
#include "common/user_config_types.h"
#include "common/version_ini.h"
#include "platform/win/win_types.h"

namespace LM {

class CIniSnapshot;
class CIniWriteBatch;

// Why the settings did not reach the user ini.
enum class SettingsSaveFailure {
  kNone,
  kNoFolder,      // there is no user settings folder (no home)
  kDiskFull,      // the disk or the user's quota is full
  kAccessDenied,  // the folder or the file may not be written
  kWriteFailed,   // the write failed otherwise
};

// The language key of the text telling the user why; nullptr for kNone.
const wchar_t* SettingsSaveFailureKey(SettingsSaveFailure failure);
// A short English phrase for the debug log.
const char* SettingsSaveFailureLogText(SettingsSaveFailure failure);

class CUserConfig {
 public:
  static constexpr const wchar_t* kBlockNameStem = L"_LMImageView_";
  static constexpr const wchar_t* kBlockVersion = L"1.0.1.2003";

  // The process's store, built on first use and destroyed at exit.
  static CUserConfig* GetInstance();

  // A store of its own; programs use GetInstance.
  CUserConfig() = default;
  ~CUserConfig();
  CUserConfig(const CUserConfig&) = delete;
  CUserConfig& operator=(const CUserConfig&) = delete;

  // The folder whose LumoImageboxUser.ini holds section "Version"; the
  // executable's folder unless set before Init.
  void SetProgramFolder(const std::wstring& folder);

  // Opens the block (a program that creates it writes the initial values; a
  // live block keeps its values) and loads the ini files. False only for an
  // empty block name; a block that could not be had still gives true, with
  // the store working without one.
  bool Init();
  // Reads the user ini into the block and the record, then the program-
  // folder ini, then fills the id map.
  void Load();
  // Writes every "AppConfig" key to the user ini in one change, and
  // "lastupdatetimer" to the program-folder ini. On failure the ini is left
  // as it was; the caller logs it and tells the user.
  SettingsSaveFailure Save();

  // Writes the block's keys and "IsFirstUse" = "0" to the user ini in one
  // change under the same lock as Save, leaving every other key as the file
  // has it. For a program that does not own the record (the settings
  // program). Failures as for Save.
  SettingsSaveFailure SaveBlock();

  // Whether the block is the one shared with the other programs (false:
  // this program's own, see above).
  bool HasSharedBlock() const;
  // For the program's log: which block the settings live in, the ini they
  // were read from and the language; why there is no shared block.
  std::string Describe() const;

  // The byte of that id; 0 when the id is not mapped.
  std::uint8_t GetValue(int id) const;
  // Stores the low 8 bits; nothing when the id is not mapped.
  void SetValue(int id, int value);
  std::uint8_t* ValuePtr(int id) const;
  // Adds one id; an id already mapped keeps its address.
  void RegisterValue(int id, std::uint8_t* address);

  std::uint8_t GetIsAutoRun() const { return GetValue(kIsAutoRun); }
  void SetIsAutoRun(int v) { SetValue(kIsAutoRun, v); }
  std::uint8_t GetIsShowHideFolderOrFile() const { return GetValue(kIsShowHideFolderOrFile); }
  void SetIsShowHideFolderOrFile(int v) { SetValue(kIsShowHideFolderOrFile, v); }
  std::uint8_t GetIsHighspeedFileLoadMode() const { return GetValue(kIsHighspeedFileLoadMode); }
  void SetIsHighspeedFileLoadMode(int v) { SetValue(kIsHighspeedFileLoadMode, v); }
  std::uint8_t GetIsDefaultSeePicSoft() const { return GetValue(kIsDefaultSeePicSoft); }
  void SetIsDefaultSeePicSoft(int v) { SetValue(kIsDefaultSeePicSoft, v); }
  std::uint8_t GetIsCloseAppSoftStatus() const { return GetValue(kIsCloseAppSoftStatus); }
  void SetIsCloseAppSoftStatus(int v) { SetValue(kIsCloseAppSoftStatus, v); }
  std::uint8_t GetTopMostAllWnd() const { return GetValue(kTopMostAllWnd); }
  void SetTopMostAllWnd(int v) { SetValue(kTopMostAllWnd, v); }
  std::uint8_t GetIsOpenMoreWnd() const { return GetValue(kIsOpenMoreWnd); }
  void SetIsOpenMoreWnd(int v) { SetValue(kIsOpenMoreWnd, v); }
  std::uint8_t GetPageTurningWaitTips() const { return GetValue(kPageTurningWaitTips); }
  void SetPageTurningWaitTips(int v) { SetValue(kPageTurningWaitTips, v); }
  std::uint8_t GetSaveAutoRename() const { return GetValue(kSaveAutoRename); }
  void SetSaveAutoRename(int v) { SetValue(kSaveAutoRename, v); }
  std::uint8_t GetScreenWndSwitch() const { return GetValue(kScreenWndSwitch); }
  void SetScreenWndSwitch(int v) { SetValue(kScreenWndSwitch, v); }
  std::uint8_t GetMouseWheelStatus() const { return GetValue(kMouseWheelStatus); }
  void SetMouseWheelStatus(int v) { SetValue(kMouseWheelStatus, v); }
  std::uint8_t GetDelFileToTipsDlg() const { return GetValue(kDelFileToTipsDlg); }
  void SetDelFileToTipsDlg(int v) { SetValue(kDelFileToTipsDlg, v); }
  std::uint8_t GetIsTipfileass() const { return GetValue(kIsTipfileass); }
  void SetIsTipfileass(int v) { SetValue(kIsTipfileass, v); }
  std::uint8_t GetIsEnableViewPlugins() const { return GetValue(kIsEnableViewPlugins); }
  void SetIsEnableViewPlugins(int v) { SetValue(kIsEnableViewPlugins, v); }
  std::uint8_t GetOrderType() const { return GetValue(kOrderType); }
  void SetOrderType(int v) { SetValue(kOrderType, v); }
  std::uint8_t GetSliderPlayLoop() const { return GetValue(kSliderPlayLoop); }
  void SetSliderPlayLoop(int v) { SetValue(kSliderPlayLoop, v); }
  std::uint8_t GetReversePlay() const { return GetValue(kReversePlay); }
  void SetReversePlay(int v) { SetValue(kReversePlay, v); }
  std::uint8_t GetIntervalTime() const { return GetValue(kIntervalTime); }
  void SetIntervalTime(int v) { SetValue(kIntervalTime, v); }
  std::uint8_t GetUpdateType() const { return GetValue(kUpdateType); }
  void SetUpdateType(int v) { SetValue(kUpdateType, v); }

  // Page defaults, written into the block only (no ini); nothing without a
  // block. Together they give the initial block.
  void ResetNormalDefaults();
  void ResetHabitDefaults();
  void ResetAssociationDefaults();
  void ResetSliderDefaults();
  void ResetUpdaterDefaults();
  void ResetAllDefaults();

  // Safe from any thread: the file-association worker reads the language
  // while the UI thread may change it.
  std::wstring GetSelectLangType() const;
  void SetSelectLangType(const std::wstring& language);
  bool GetIsDefaultOpenSoft() const;
  void SetIsDefaultOpenSoft(int value);
  bool GetIsFirstUse() const;
  // Also writes "IsFirstUse" = "0" to the user ini at once.
  void ClearFirstUse();
  std::wstring GetVersion() const;
  void SetVersion(const std::wstring& version);
  std::int64_t GetInstallTimer() const;
  void SetInstallTimer(std::int64_t value);
  std::int64_t GetLastUpdateTime() const;
  // Also writes "lastupdatetimer" to the program-folder ini at once.
  void SetLastUpdateTime(std::int64_t value);
  RECT GetClientPos() const;
  // Also writes "clientpos" as "left,top,right,bottom" to the user ini at once.
  void SetClientPos(int left, int top, int right, int bottom);

  std::wstring GetUserFolder() const;
  std::wstring GetUserIniPath() const;
  // The ini beside the program; empty when the user folder was missing at
  // load. Where the program folder is read-only, writes land in a user copy
  // (user_config_paths.h).
  std::wstring GetVersionIniPath() const { return version_ini_.path(); }

 private:
  void Close();
  void LoadBlock(const CIniSnapshot& ini);
  void LoadRecord(const CIniSnapshot& ini);
  void LoadVersionIni();
  // Gives ids first to last their initial values.
  void ResetRange(int first, int last);
  // The block's keys to write: all of them with the shared block; with a
  // block of our own, those whose byte differs from what was read or last
  // written.
  bool ShouldWrite(int id, const std::uint8_t* bytes) const;
  // After a write: the bytes written are what the ini holds now.
  void Written(const std::uint8_t* bytes);
  SettingsSaveFailure Commit(CIniWriteBatch& batch, const std::wstring& ini_path);

  // Guards every field that other threads reach through the getters and
  // setters: block_ (the pointer; the bytes behind it are shared with other
  // processes and read and written whole, see LoadByte), values_, info_,
  // user_folder_ and user_ini_path_. Never held across file access.
  // shared_memory_, version_ini_ and program_folder_ belong to the thread
  // that runs Init, Load and Save.
  mutable std::mutex mutex_;
  std::uint8_t* block_ = nullptr;
  // The block of this program's own, used when no shared block could be
  // had, and the bytes the user ini holds as far as this program knows.
  std::uint8_t own_block_[kUserSettingCount] = {};
  std::uint8_t in_ini_[kUserSettingCount] = {};
  bool shared_ = false;
  std::map<int, std::uint8_t*> values_;
  UserConfigInfo info_;
  std::wstring user_folder_;
  std::wstring user_ini_path_;

  CSharedMemory shared_memory_;
  CVersionIni version_ini_;
  std::wstring program_folder_;
};

}  // namespace LM
