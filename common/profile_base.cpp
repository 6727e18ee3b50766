/*
 * Implements ProfileBase as an in-memory dictionary of typed values behind one mutex, backed by
 * ini reads and writes. LoadValues takes the keys and kinds already present (the defaults) and
 * refreshes each one from the file. Save turns each value into text and writes it through
 * WriteString. Paths and values are copied under the lock, and file access runs without it. Reads
 * pick the user copy or the program folder's file for each key. Writes go to the program folder
 * until it refuses one, and to the user copy after that.
 */
#include "common/profile_base.h"

#include <climits>
#include <cmath>
#include <vector>

#include "common/directory_ops.h"
#include "common/path_text.h"
#include "common/string_conversion.h"
#include "platform/win/os/ini_file.h"
#include "platform/win/os/win_errors.h"

namespace {

constexpr wchar_t kSection[] = L"ProConfig";
// A 300-character stored value reads back as its first 259 characters.
constexpr std::size_t kReadBufferChars = 260;

// Keys are narrow in the dictionary but wide in the ini calls.
std::wstring WideKey(const std::string& key) { return LM::ToWide(key); }

bool KeyPresent(const std::wstring& path, const std::wstring& key) {
  // An empty path, meaning no user copy, never holds a key.
  if (path.empty()) return false;
  std::wstring ignored;
  return LM::win::CIniFile(path).GetString(kSection, key, &ignored);
}

// Whether a failed write means the program folder cannot hold the file.
// Text that no ini can take, and another writer holding the lock a while,
// are not reasons to leave the program folder for good.
bool FolderRefusedWrite(DWORD error) {
  // Any other error, such as access denied, sends the write to the user copy. ERROR_TIMEOUT makes
  // WriteString fail without trying the user copy.
  return error != LM::win::ERROR_INVALID_PARAMETER && error != LM::win::ERROR_TIMEOUT;
}

std::wstring SavedText(const LM::TypedValue& value) {
  switch (value.kind()) {
    case LM::ValueKind::kBoolean:
      return value.AsBoolean() ? L"1" : L"0";
    case LM::ValueKind::kInteger:
      return std::to_wstring(value.AsInteger());
    // 3.9 is saved as "3", -2.7 as "-2", and 1e12 as "2147483647".
    case LM::ValueKind::kDouble: {
      // Read back as an integer, so keep it in range; NaN has no integer.
      const double number = value.AsDouble();
      if (std::isnan(number)) return L"0";
      if (number >= static_cast<double>(INT_MAX)) return std::to_wstring(INT_MAX);
      if (number <= static_cast<double>(INT_MIN)) return std::to_wstring(INT_MIN);
      return std::to_wstring(static_cast<int>(number));
    }
    case LM::ValueKind::kString:
      return value.AsString();
  }
  return {};
}

}  // namespace

bool ProfileBase::GetBoolean(const std::string& key) const {
  // Each getter copies the value out under the lock, so a concurrent Set cannot change what it
  // returns.
  std::lock_guard<std::mutex> lock(mutex_);
  const LM::TypedValue* value = values_.Find(key);
  return value && value->AsBoolean();
}

int ProfileBase::GetInteger(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const LM::TypedValue* value = values_.Find(key);
  return value ? value->AsInteger() : 0;
}

double ProfileBase::GetDouble(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const LM::TypedValue* value = values_.Find(key);
  return value ? value->AsDouble() : 0.0;
}

std::wstring ProfileBase::GetString(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const LM::TypedValue* value = values_.Find(key);
  return value ? value->AsString() : std::wstring();
}

void ProfileBase::SetBoolean(const std::string& key, bool value) {
  // All setters go through SetValue, so the lock is taken in one place.
  SetValue(key, LM::TypedValue::Boolean(value));
}

void ProfileBase::SetInteger(const std::string& key, int value) {
  SetValue(key, LM::TypedValue::Integer(value));
}

void ProfileBase::SetValue(const std::string& key, const LM::TypedValue& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_.Set(key, value);
}

std::wstring ProfileBase::ReadPathFor(const std::string& key) const {
  std::wstring config, user;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    config = config_path_;
    user = user_config_path_;
  }
  return KeyPresent(user, WideKey(key)) ? user : config;
}

std::wstring ProfileBase::ReadString(const std::string& key) const {
  const std::wstring path = ReadPathFor(key);
  // An empty path comes from an unset config path with no user copy holding the key.
  if (path.empty()) return {};
  std::wstring text = LM::win::CIniFile(path).GetString(kSection, WideKey(key), L"");
  if (text.size() > kReadBufferChars - 1) text.resize(kReadBufferChars - 1);
  return text;
}

int ProfileBase::ReadInt(const std::string& key) const {
  const std::wstring path = ReadPathFor(key);
  if (path.empty()) return -1;
  return LM::win::CIniFile(path).GetInt(kSection, WideKey(key), -1);
}

bool ProfileBase::WriteString(const std::string& key, const std::wstring& text) {
  std::wstring config, user;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    config = config_path_;
    user = user_config_path_;
  }
  // Without a program-folder path every write fails, even when a user copy path is set.
  if (config.empty()) return false;
  const std::wstring wide_key = WideKey(key);
  // Once the user copy exists, the program folder is never written again.
  const bool overlaid = !user.empty() && LM::PathExists(user);
  if (!overlaid) {
    const DWORD result = LM::win::CIniFile(config).WriteString(kSection, wide_key, text);
    if (result == LM::win::ERROR_SUCCESS) return true;
    // The write falls through to the user copy only when one is configured and the error is a
    // folder refusal.
    if (user.empty() || !FolderRefusedWrite(result)) return false;
  }
  std::wstring folder, separator, name;
  LM::SplitAtLastBackslash(user, folder, separator, name);
  // The result is ignored; a missing folder shows up as the failure of the write below.
  LM::CreateDirectories(folder);
  return LM::win::CIniFile(user).WriteString(kSection, wide_key, text) == LM::win::ERROR_SUCCESS;
}

bool ProfileBase::Save() {
  std::vector<std::pair<std::string, std::wstring>> texts;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Values are turned into text under the lock, and the slow file writes happen after it is
    // released.
    for (const auto& [key, value] : values_.items()) texts.emplace_back(key, SavedText(value));
  }
  bool all_written = true;
  // WriteString comes first in the && so that every key is still attempted after an earlier
  // failure.
  for (const auto& [key, text] : texts) all_written = WriteString(key, text) && all_written;
  return all_written;
}

std::wstring ProfileBase::GetConfigPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_path_;
}

std::wstring ProfileBase::GetUserConfigPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_config_path_;
}

void ProfileBase::SetConfigPath(const std::wstring& path, const std::wstring& user_copy_path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Nothing is reloaded here; LoadValues must follow for the new files to take effect.
  config_path_ = path;
  user_config_path_ = user_copy_path;
}

void ProfileBase::LoadValues() {
  std::vector<std::pair<std::string, LM::ValueKind>> keys;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only keys already in the dictionary are read, so a key needs a default set before this call.
    for (const auto& [key, value] : values_.items()) keys.emplace_back(key, value.kind());
  }
  for (const auto& [key, kind] : keys) {
    if (kind == LM::ValueKind::kString) {
      const std::wstring text = ReadString(key);
      // An empty stored text leaves the default in place.
      if (!text.empty()) SetValue(key, LM::TypedValue::String(text));
      continue;
    }
    const int number = ReadInt(key);
    if (number == -1) continue;
    switch (kind) {
      case LM::ValueKind::kBoolean:
        // Any nonzero number, 2 for example, reads as true.
        SetValue(key, LM::TypedValue::Boolean(number != 0));
        break;
      case LM::ValueKind::kInteger:
        SetValue(key, LM::TypedValue::Integer(number));
        break;
      case LM::ValueKind::kDouble:
        // A double is loaded from its integer form, so a saved 3.9 comes back as 3.
        SetValue(key, LM::TypedValue::Double(number));
        break;
      // Strings were handled above; this case only covers every kind.
      case LM::ValueKind::kString:
        break;
    }
  }
}
