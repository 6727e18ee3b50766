#pragma once
// Several values written to one ini file as one change: the file is re-read
// under its writer lock, every value is set, and the file is replaced once.
// Programs writing the same ini at once (the same lock as CIniFile) lose
// nothing, and no reader ever sees half of a save.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_types.h"

namespace LM {

class CIniWriteBatch {
 public:
  explicit CIniWriteBatch(std::wstring_view path);

  // Queued in order; a later value of the same key wins.
  void Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);

  // ERROR_SUCCESS, or the failure of the write (nothing written then). A
  // value that cannot be one ini line is left out; the others are written.
  DWORD Commit();

 private:
  struct Change {
    std::string section;
    std::string key;
    std::string value;
  };

  std::string path_;
  std::vector<Change> changes_;
};

}  // namespace LM
