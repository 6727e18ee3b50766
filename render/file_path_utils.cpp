/*
 * Path and text helpers for a POSIX system that take Windows-style wide paths: path tests strip
 * one pair of quotes and trailing separators before stat, and backslashes become slashes. Wide
 * text is encoded to UTF-8 by hand, one wchar_t per code point, and AnsiToWide turns each invalid
 * UTF-8 sequence into U+FFFD.
 */
#include "render/file_path_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace LM::RenderFs {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring StripQuotes(const std::wstring& path) {
  // Only a pair at both ends is removed, and only one pair; a lone quote character is kept.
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

std::string ToNative(const std::wstring& path) {
  std::wstring unified = path;
  for (auto& c : unified) {
    if (c == L'\\') c = L'/';
  }
  return WideToAnsiPath(unified);
}

bool Stat(const std::wstring& path, struct stat* st) {
  const std::wstring p = PrepareForTest(path);
  if (p.empty()) return false;
  return ::stat(ToNative(p).c_str(), st) == 0;
}

// Expects an encodable value; for example, U+00E9 becomes the two bytes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool Encodable(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Each wchar_t is taken as a whole code point, so surrogate units are replaced one at a time
// rather than paired; the reserve is only a lower bound.
std::string ToUtf8(const std::wstring& text, const char* replacement) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    if (Encodable(c)) {
      AppendUtf8(out, c);
    } else {
      out += replacement;
    }
  }
  return out;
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

// The error code is ignored: the result is whether a directory stands there afterwards, so a
// directory that already existed also gives true.
bool CreateDirectories(const std::wstring& path) {
  const std::wstring p = PrepareForTest(path);
  if (p.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(ToNative(p)), ec);
  return IsDirectory(p);
}

// Only a dot after the last separator counts: "a.b/c" gives an empty result, "x.tar.gz" gives
// ".gz", and ".profile" gives the whole name.
std::wstring GetExtension(const std::wstring& path) {
  std::size_t start = 0;
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      start = i;
      break;
    }
  }
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || dot < start) return std::wstring();
  return path.substr(dot);
}

// A relative path is made absolute against the current directory and lexically normalised, so
// "/a/./b/c.txt" becomes "/a/b/c.txt" with namePos 5; a trailing slash leaves namePos at the end.
bool GetFileNamePosition(const std::wstring& path, std::wstring* fullPath, std::size_t* namePos) {
  if (path.empty() || !fullPath || !namePos) return false;
  std::error_code ec;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(ToNative(path)), ec);
  if (ec) return false;
  const std::string normal = absolute.lexically_normal().string();
  if (normal.empty()) return false;
  *fullPath = AnsiToWide(normal);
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
  // Separators are trimmed from the folder's end and the name's start so that exactly one "/"
  // joins them; a folder made only of separators yields just the trimmed name.
  std::size_t end = f.size();
  while (end > 0 && IsSeparator(f[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < n.size() && IsSeparator(n[begin])) ++begin;
  if (end == 0) return n.substr(begin);
  return f.substr(0, end) + L'/' + n.substr(begin);
}

// Unlike the tests, the path is neither unquoted nor trimmed, and unlink fails for a directory.
bool DeleteFile(const std::wstring& path) {
  // A file's own permissions do not protect it from removal here; only the
  // folder's do, so the read-only retry of the original has nothing to clear.
  return ::unlink(ToNative(path).c_str()) == 0;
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
  // errno is read at once, so this must run before any other call that may change it.
  const int code = errno;
  return code == 0 ? std::wstring() : ErrorText(code);
}

std::wstring AnsiToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    std::size_t extra = 0;
    char32_t c = lead;
    char32_t min = 0;
    if (lead >= 0x80) {
      // The lead byte fixes how many continuation bytes follow and the lowest value that length
      // may encode, which rejects overlong forms such as C0 80.
      if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, min = 0x80;
      } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, min = 0x800;
      } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, min = 0x10000;
      } else {
        // A stray continuation byte, or a lead above F7, yields one replacement and advances by
        // one byte.
        out += L'\uFFFD';
        ++i;
        continue;
      }
    }
    std::size_t taken = 1;
    // Stops early at the end of the input or at a byte that is not a continuation, leaving that
    // byte to start the next sequence; E2 82 AC decodes to U+20AC.
    while (taken <= extra && i + taken < n && (s[i + taken] & 0xC0) == 0x80) {
      c = (c << 6) | (s[i + taken] & 0x3F);
      ++taken;
    }
    // An invalid sequence becomes one replacement for the bytes it spans.
    if (taken != extra + 1 || c < min || !Encodable(c)) {
      out += L'\uFFFD';
    } else {
      out += static_cast<wchar_t>(c);
    }
    i += taken;
  }
  return out;
}

std::string WideToAnsi(const std::wstring& text) { return ToUtf8(text, "\xEF\xBF\xBD"); }

std::string WideToAnsiPath(const std::wstring& path) { return ToUtf8(path, "_"); }

}  // namespace LM::RenderFs
