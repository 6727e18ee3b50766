/*
 * Checks the form of MD5 digest text and compares a file's digest with an expected one, ignoring
 * case. The expected value is checked for form before the file is touched, and a link is refused
 * because the link's own status is read.
 */
#include "assist/package_digest.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

#include "common/md5.h"
#include "common/native_path.h"
#include "common/string_conversion.h"
#include "platform/base/logging.h"

namespace LM::assist {

bool IsMd5Digest(const std::wstring& text) {
  if (text.size() != 32) return false;
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
      return false;
    }
  }
  return true;
}

bool FileMatchesDigest(const std::wstring& path, const std::wstring& expected) {
  if (!IsMd5Digest(expected)) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(
          std::filesystem::symlink_status(std::filesystem::path(ToNativePath(path)), error))) {
    return false;
  }
  cMD5 md5;
  const std::wstring digest = UTF8ToUnicode(md5.GetFileMD5(path));
  VLOG(1) << "Digest of " << path << ": " << digest;
  // A digest of another length never matches, and this check also keeps the loop inside both
  // strings.
  if (digest.size() != expected.size()) return false;
  for (size_t i = 0; i < digest.size(); ++i) {
    if (std::towlower(digest[i]) != std::towlower(expected[i])) return false;
  }
  return true;
}

}  // namespace LM::assist
