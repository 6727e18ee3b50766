#pragma once
// One ini file on disk with the profile-string semantics of Windows (see
// ini_document.h for the text rules). Every read goes to the file. Every
// write re-reads the file under its writer lock, applies the one change and
// replaces the file atomically, so programs writing the same ini at once lose
// nothing and a reader never sees half a file.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_types.h"

namespace LM::win {

// The leading decimal number of a profile value, as the Windows profile
// reader takes it: optional sign, then digits; "12abc" gives 12. False when
// the text does not start with a number. Numbers past the int range clamp.
bool ParseProfileInt(std::wstring_view text, int* value);

class CIniFile {
 public:
  // "\" and "/" both separate folders in `path`.
  explicit CIniFile(std::wstring_view path);

  const std::string& path() const { return path_; }

  // False when the key is absent (or the file unreadable).
  bool GetString(std::wstring_view section, std::wstring_view key, std::wstring* value) const;
  std::wstring GetString(std::wstring_view section, std::wstring_view key,
                         std::wstring_view default_value) const;
  // ParseProfileInt of the value; `default_value` when the key is absent or
  // the value does not start with a number.
  int GetInt(std::wstring_view section, std::wstring_view key, int default_value) const;

  std::vector<std::wstring> SectionNames() const;
  std::vector<std::wstring> KeyNames(std::wstring_view section) const;

  // ERROR_SUCCESS; ERROR_INVALID_PARAMETER for text that cannot be one line
  // (line breaks, "=" in a key, "]" in a section); ERROR_PATH_NOT_FOUND when
  // the folder is missing; ERROR_INVALID_DATA when the file is too large to
  // rewrite; ERROR_ACCESS_DENIED, ERROR_TIMEOUT or a write error.
  DWORD WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value);
  // ERROR_SUCCESS also when there was nothing to delete, as Windows does.
  DWORD DeleteKey(std::wstring_view section, std::wstring_view key);
  DWORD DeleteSection(std::wstring_view section);

 private:
  std::string ReadText() const;
  std::string WritePath() const;

  std::string path_;  // UTF-8, "/"-separated
};

}  // namespace LM::win
