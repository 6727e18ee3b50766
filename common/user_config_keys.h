#pragma once
// How each shared setting meets the user ini: its key in "AppConfig", its
// initial byte, the default a read falls back on, and the text a save writes.

#include <array>
#include <cstdint>
#include <string>

#include "common/user_config_types.h"

namespace LM {

enum class ReadDefault {
  kCurrent,  // "1" when the live byte is non-zero, else "0"
  kFixed,    // always the key's own fixed text
};

enum class WrittenAs {
  kFlag,        // "1" for any non-zero byte, else "0"
  kMouseWheel,  // "0", "1" or "2"; anything else "0"
  kDecimal,     // the byte as a decimal number
  kUpdateType,  // "0", "1" or "2"; anything else "2"
};

struct UserSettingKey {
  int id;
  const wchar_t* key;
  std::uint8_t initial;
  ReadDefault read_default;
  const wchar_t* fixed_default;  // only for ReadDefault::kFixed
  WrittenAs written_as;
};

inline constexpr const wchar_t* kAppConfigSection = L"AppConfig";
inline constexpr const wchar_t* kVersionSection = L"Version";

// The key of setting `id` (0 to 53); ids are not checked.
const UserSettingKey& UserSettingKeyOf(int id);

// The order in which the keys are read from and written to the ini. Older
// files were written in this order, so keeping it keeps their diffs small.
const std::array<int, kUserSettingCount>& UserSettingKeyOrder();

// What a read of the key falls back on when the ini lacks it.
std::wstring ReadDefaultText(const UserSettingKey& key, std::uint8_t current);
// What a save writes for the byte.
std::wstring WrittenText(const UserSettingKey& key, std::uint8_t value);

// The block a fresh start begins with.
void WriteInitialValues(std::uint8_t* block);

}  // namespace LM
