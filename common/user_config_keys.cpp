/*
 * Holds the table describing each of the 54 block settings and the separate order in which their
 * keys meet the ini. A compile-time check keeps the table indexed by id and the order covering
 * each id once. The text helpers turn a byte into ini text or pick the fallback for a missing key,
 * and WriteInitialValues fills a block from the table's initial bytes.
 */
#include "common/user_config_keys.h"

namespace LM {
namespace {

// Most settings are flags whose read fallback follows the live byte; the initial byte is 0 unless
// given.
constexpr UserSettingKey Flag(int id, const wchar_t* key, std::uint8_t initial = 0) {
  return {id, key, initial, ReadDefault::kCurrent, nullptr, WrittenAs::kFlag};
}

// Entry i must carry id i, because UserSettingKeyOf and WriteInitialValues index by id; the check
// below enforces it.
constexpr std::array<UserSettingKey, kUserSettingCount> kKeys = {{
    Flag(0, L"IsAutoRun"),
    Flag(1, L"IsShowHideFolderOrFile"),
    Flag(2, L"IsHighspeedFileLoadMode"),
    Flag(3, L"IsDefaultSeePicSoft"),
    Flag(4, L"IsCloseAppSoftStatus", 1),
    Flag(5, L"TopMostAllWnd"),
    Flag(6, L"IsOpenMoreWnd"),
    Flag(7, L"PageTurningWaitTips"),
    Flag(8, L"SaveAutoRename"),
    Flag(9, L"ScreenWndSwitch"),
    {10, L"MouseWheelStatus", 1, ReadDefault::kCurrent, nullptr, WrittenAs::kMouseWheel},
    Flag(11, L"DelFileToTipsDlg"),
    Flag(12, L"BMP"),
    Flag(13, L"ICO"),
    Flag(14, L"JPG"),
    Flag(15, L"JNG"),
    Flag(16, L"KOA"),
    Flag(17, L"IFF"),
    Flag(18, L"SKA"),
    Flag(19, L"MNG"),
    Flag(20, L"PCD"),
    Flag(21, L"PCX"),
    Flag(22, L"PNG"),
    Flag(23, L"RAS"),
    Flag(24, L"TGA"),
    Flag(25, L"WEBP"),
    Flag(26, L"TIF"),
    Flag(27, L"WAP"),
    Flag(28, L"PSD"),
    Flag(29, L"CUT"),
    Flag(30, L"XBM"),
    Flag(31, L"XPM"),
    Flag(32, L"DDS"),
    Flag(33, L"GIF"),
    Flag(34, L"HDR"),
    Flag(35, L"G3"),
    Flag(36, L"SGI"),
    Flag(37, L"EXR"),
    Flag(38, L"J2K"),
    Flag(39, L"JP2"),
    Flag(40, L"PFM"),
    Flag(41, L"PCT"),
    Flag(42, L"RAW"),
    Flag(43, L"WDP"),
    Flag(44, L"JPC"),
    Flag(45, L"ARW"),
    Flag(46, L"PNM"),
    Flag(47, L"IsTipfileass"),
    Flag(48, L"IsEnableViewPlugins", 1),
    {49, L"OrderType", 0, ReadDefault::kFixed, L"0", WrittenAs::kFlag},
    Flag(50, L"SliderPlayLoop"),
    Flag(51, L"ReversePlay"),
    {52, L"IntervalTime", 4, ReadDefault::kFixed, L"4", WrittenAs::kDecimal},
    {53, L"UpdateType", 2, ReadDefault::kFixed, L"2", WrittenAs::kUpdateType},
}};

// Mostly ascending, but some association ids sit elsewhere: 39 follows 33, and 34, 26 and 38
// follow 46.
constexpr std::array<int, kUserSettingCount> kOrder = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
    18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33, 39, 35, 36,
    37, 40, 41, 42, 43, 44, 45, 46, 34, 26, 38, 47, 48, 49, 50, 51, 52, 53,
};

// Also fails when kOrder repeats an id; 54 entries with no repeat means every id appears exactly
// once.
constexpr bool TableIsByIdAndOrderIsPermutation() {
  std::array<bool, kUserSettingCount> seen{};
  for (int i = 0; i < kUserSettingCount; ++i) {
    if (kKeys[i].id != i || seen[kOrder[i]]) return false;
    seen[kOrder[i]] = true;
  }
  return true;
}
static_assert(TableIsByIdAndOrderIsPermutation());

}  // namespace

const UserSettingKey& UserSettingKeyOf(int id) { return kKeys[id]; }

const std::array<int, kUserSettingCount>& UserSettingKeyOrder() { return kOrder; }

std::wstring ReadDefaultText(const UserSettingKey& key, std::uint8_t current) {
  if (key.read_default == ReadDefault::kFixed) return key.fixed_default;
  // A missing key reads back as the current byte normalised: byte 3 gives "1", byte 0 gives "0".
  return current != 0 ? L"1" : L"0";
}

// Out-of-range bytes are clamped by kind: a mouse-wheel byte of 5 is written as "0" and an
// update-type byte of 7 as "2".
std::wstring WrittenText(const UserSettingKey& key, std::uint8_t value) {
  switch (key.written_as) {
    case WrittenAs::kFlag:
      return value != 0 ? L"1" : L"0";
    case WrittenAs::kMouseWheel:
      return value <= 2 ? std::to_wstring(value) : L"0";
    case WrittenAs::kDecimal:
      return std::to_wstring(value);
    case WrittenAs::kUpdateType:
      return value <= 2 ? std::to_wstring(value) : L"2";
  }
  return L"0";
}

// A fresh block therefore has 1 at ids 4, 10 and 48, 4 at id 52 and 2 at id 53.
void WriteInitialValues(std::uint8_t* block) {
  for (const UserSettingKey& key : kKeys) block[key.id] = key.initial;
}

}  // namespace LM
