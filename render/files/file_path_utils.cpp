/*
 * Path tests, joining and error text for a POSIX system that take Windows-style wide paths; every
 * conversion to and from file-system bytes goes through ToNativePath and FromNativePath, and text
 * goes through the utf codec. The tests strip one pair of quotes and trailing separators before
 * calling stat.
 */
#include "render/files/file_path_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/native_path.h"
#include "platform/win/utf_codec.h"

namespace LM::RenderFs {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring StripQuotes(const std::wstring& path) {
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') {
    return path.substr(1, path.size() - 2);
  }
  return path;
}

// A lone "/" stays: it names the root.
std::wstring PrepareForTest(const std::wstring& path) {
  // Quotes are removed before the trimming, so a quoted "dir/" becomes dir.
  std::wstring p = StripQuotes(path);
  while (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  return p;
}

bool Stat(const std::wstring& path, struct stat* st) {
  const std::wstring p = PrepareForTest(path);
  // An empty path fails without a system call.
  if (p.empty()) return false;
  return ::stat(ToNativePath(p).c_str(), st) == 0;
}

}  // namespace

bool FileExists(const std::wstring& path) {
  struct stat st {};
  return Stat(path, &st);
}

bool IsFile(const std::wstring& path) {
  struct stat st {};
  return Stat(path, &st) && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::wstring& path) {
  struct stat st {};
  return Stat(path, &st) && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::wstring& path) {
  const std::wstring p = PrepareForTest(path);
  if (p.empty()) return false;
  // The error code is ignored; the answer is whether a directory exists afterwards, so one that
  // already existed gives true.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(ToNativePath(p)), ec);
  return IsDirectory(p);
}

std::wstring GetExtension(const std::wstring& path) {
  std::size_t start = 0;
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      start = i;
      break;
    }
  }
  // A dot before the last separator does not count: "a.b/c" has no extension, and "x.tar.gz" gives
  // ".gz".
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || dot < start) return std::wstring();
  return path.substr(dot);
}

bool GetFileNamePosition(const std::wstring& path, std::wstring* fullPath, std::size_t* namePos) {
  if (path.empty() || !fullPath || !namePos) return false;
  std::error_code ec;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(ToNativePath(path)), ec);
  // A relative path is resolved against the current directory; lexical normalising then drops "."
  // and ".." parts, so "/a/./b/c.txt" gives namePos 5.
  if (ec) return false;
  const std::string normal = absolute.lexically_normal().string();
  if (normal.empty()) return false;
  *fullPath = FromNativePath(normal);
  const std::size_t slash = fullPath->rfind(L'/');
  *namePos = slash == std::wstring::npos ? 0 : slash + 1;
  return true;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  const std::wstring f = StripQuotes(folder);
  const std::wstring n = StripQuotes(name);
  // Already complete: a network path or an absolute path (there are no drive
  // letters here).
  if ((n.size() >= 2 && n[0] == L'\\' && n[1] == L'\\') || (!n.empty() && n[0] == L'/')) return n;
  // A name that starts with one backslash is not treated as absolute; its leading separators are
  // dropped, so "dir/" and "\x" join as "dir/x".
  std::size_t end = f.size();
  while (end > 0 && IsSeparator(f[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < n.size() && IsSeparator(n[begin])) ++begin;
  if (end == 0) return n.substr(begin);
  return f.substr(0, end) + L'/' + n.substr(begin);
}

// The path is used as given, without stripping quotes or trailing separators.
bool DeleteFile(const std::wstring& path) {
  // A file's own permissions do not protect it from removal here; only the
  // folder's do, so the read-only retry of the original has nothing to clear.
  return ::unlink(ToNativePath(path).c_str()) == 0;
}

std::wstring ErrorText(int code) {
  char buffer[256] = {};
  // The returned pointer is used rather than the buffer, because the GNU form of strerror_r may
  // return a static string.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string s = text ? text : "";
  if (s.empty() || s.rfind("Unknown error", 0) == 0) return L"Unknown error";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return AnsiToWide(s);
}

std::wstring LastErrorText() {
  // errno is read first, so no other call may come between the failure and this one.
  const int code = errno;
  return code == 0 ? std::wstring() : ErrorText(code);
}

std::wstring AnsiToWide(const std::string& text) { return utf::DecodeUtf8Lossy(text); }

std::string WideToAnsi(const std::wstring& text) { return utf::EncodeUtf8(text); }

std::string WideToAnsiPath(const std::wstring& path) {
  // Backslashes become slashes, lone surrogates and values past U+10FFFF become "_", and
  // escaped-byte code points are passed on to ToNativeText unchanged.
  std::wstring encodable = path;
  for (wchar_t& c : encodable) {
    if (c == L'\\') c = L'/';
    else if (!utf::IsScalarValue(static_cast<char32_t>(c)) && !IsEscapedByte(c)) c = L'_';
  }
  return ToNativeText(encodable);
}

}  // namespace LM::RenderFs
