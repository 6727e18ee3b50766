/*
 * Reads and writes keys of the version section of the program folder's ini, with an optional
 * per-user copy laid over it. Get asks the copy first, then the program ini, then falls back to
 * the default. Set writes the program ini first and falls back to the copy. Both paths are fixed
 * at construction; a default-constructed object has no program ini, so Get returns the default and
 * Set fails.
 */
#include "common/version_ini.h"

#include <utility>

#include "common/user_config_keys.h"
#include "common/user_config_paths.h"
#include "platform/win/os/ini_file.h"
#include "platform/win/os/win_errors.h"

namespace LM {
namespace {

std::wstring FolderOf(const std::wstring& path) {
  // The trailing separator is kept: "C:\a\b.ini" gives "C:\a\", and a bare file name gives an
  // empty folder.
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

CVersionIni::CVersionIni(std::wstring program_ini, std::wstring user_copy)
    : program_ini_(std::move(program_ini)), user_copy_(std::move(user_copy)) {}

std::wstring CVersionIni::Get(std::wstring_view key, std::wstring_view default_value) const {
  std::wstring value;
  // The out-parameter form reports whether the key exists, so even an empty value in the copy wins
  // over the program ini.
  if (!user_copy_.empty() && win::CIniFile(user_copy_).GetString(kVersionSection, key, &value)) {
    return value;
  }
  if (empty()) return std::wstring(default_value);
  return win::CIniFile(program_ini_).GetString(kVersionSection, key, default_value);
}

bool CVersionIni::Set(std::wstring_view key, std::wstring_view value) const {
  if (empty()) return false;
  if (win::CIniFile(program_ini_).WriteString(kVersionSection, key, value) ==
      win::ERROR_SUCCESS) {
    if (!user_copy_.empty()) {
      win::CIniFile copy(user_copy_);
      std::wstring stale;
      // The key is deleted only when the copy holds it, so a copy without the key is left as it
      // is.
      if (copy.GetString(kVersionSection, key, &stale)) copy.DeleteKey(kVersionSection, key);
    }
    return true;
  }
  // When no user copy is configured, or its folder cannot be created, the value is stored nowhere
  // and the result is false.
  if (user_copy_.empty() || !EnsureFolder(FolderOf(user_copy_))) return false;
  return win::CIniFile(user_copy_).WriteString(kVersionSection, key, value) ==
         win::ERROR_SUCCESS;
}

}  // namespace LM
