/*
 * Pure text helpers for paths: they split names into folder, title and extension, join folders
 * with relative parts, strip quotes and trailing separators, change case and separators by flags,
 * and check candidate file names. Both separators are accepted on input, and functions that
 * rebuild a path put "/" before the name.
 */
#include "common/path_text.h"

#include <cwctype>
#include <string_view>

namespace LM {
namespace {

constexpr wchar_t kSeparators[] = L"\\/";

size_t LastPathSeparator(const std::wstring& path) { return path.find_last_of(kSeparators); }

// Compares a with the null-terminated b, ignoring case. The loop stops at the shorter text, so the
// lengths must match as well: "com1" matches "COM1" but "COM10" does not.
bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) {
      return false;
    }
  }
  return i == a.size() && b[i] == 0;
}

}  // namespace

wchar_t PathSeparatorChar() { return L'/'; }
wchar_t AltPathSeparatorChar() { return L'\\'; }
wchar_t WildcardOneChar() { return L'?'; }
wchar_t WildcardAnyChar() { return L'*'; }

bool IsPathSeparator(wchar_t ch) { return ch == L'/' || ch == L'\\'; }

std::wstring GetFileName(const std::wstring& path) {
  const size_t slash = LastPathSeparator(path);
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Only the last dot is dropped, so "a.tar.gz" gives "a.tar" and ".bashrc" gives an empty title.
std::wstring GetFileTitle(const std::wstring& path) {
  std::wstring name = GetFileName(path);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

std::wstring GetFileExtension(const std::wstring& path) {
  const std::wstring name = GetFileName(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

int FindLastDot(const std::wstring& text) {
  const size_t dot = text.rfind(L'.');
  return dot == std::wstring::npos ? -1 : static_cast<int>(dot);
}

// The folder is kept, but its separator is rewritten as "/": a\b.txt with ".jpg" gives "a/b.jpg".
// A path without a separator gives only the title plus the extension.
std::wstring ChangeFileExtension(const std::wstring& path, const std::wstring& extension) {
  const size_t slash = LastPathSeparator(path);
  std::wstring result;
  if (slash != std::wstring::npos) {
    result = path.substr(0, slash);
    result += PathSeparatorChar();
  }
  return result + GetFileTitle(path) + extension;
}

void SplitAtLastBackslash(const std::wstring& path, std::wstring& folder,
                          std::wstring& separator, std::wstring& name) {
  const size_t slash = LastPathSeparator(path);
  if (slash == std::wstring::npos) {
    folder = path;
    separator.clear();
    name.clear();
    return;
  }
  folder = path.substr(0, slash);
  // The separator comes back as it was found, so folder + separator + name rebuilds the original
  // text.
  separator = path.substr(slash, 1);
  name = path.substr(slash + 1);
}

bool IsAbsolutePath(const std::wstring& path) { return !path.empty() && IsPathSeparator(path[0]); }

std::wstring CombinePath(const std::wstring& folder, const std::wstring& relative) {
  std::wstring tail = StripSurroundingQuotes(relative);
  if (IsAbsolutePath(tail)) return tail;
  std::wstring head = TrimTrailingSeparators(StripSurroundingQuotes(folder));
  // An absolute relative part is returned as it is; otherwise one "/" joins the two parts. For
  // example, a quoted "/home/u/" with "f.txt" gives "/home/u/f.txt", and "/" with "x" gives "/x"
  // because the trimmed root already ends in the separator.
  if (!head.empty() && head.back() != PathSeparatorChar()) head += PathSeparatorChar();
  const size_t start = tail.find_first_not_of(kSeparators);
  tail.erase(0, start == std::wstring::npos ? tail.size() : start);
  return head + tail;
}

bool HasWildcards(const std::wstring& path) {
  return path.find_first_of(L"*?") != std::wstring::npos;
}

std::wstring QuotePath(const std::wstring& path) { return L"\"" + path + L"\""; }

std::wstring StripSurroundingQuotes(const std::wstring& path) {
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') {
    return path.substr(1, path.size() - 2);
  }
  return path;
}

std::wstring TrimTrailingSeparators(const std::wstring& path) {
  const size_t last = path.find_last_not_of(kSeparators);
  // The path is made only of separators: a nonempty one such as "///" is the root and becomes "/",
  // and an empty one stays empty.
  if (last == std::wstring::npos) return path.empty() ? path : std::wstring(1, PathSeparatorChar());
  return path.substr(0, last + 1);
}

// The steps run in flag order on the same string. When both case flags are set the upper-case pass
// runs last, and kNormalizeTrimSeparators removes a separator that kNormalizeTrailingSeparator has
// just added.
void NormalizePath(std::wstring& path, std::uint32_t flags) {
  if (flags & kNormalizeLowerCase) {
    for (wchar_t& ch : path) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  }
  if (flags & kNormalizeUpperCase) {
    for (wchar_t& ch : path) ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
  }
  if (flags & kNormalizeStripQuotes) path = StripSurroundingQuotes(path);
  if (flags & kNormalizeTrailingSeparator) {
    path = TrimTrailingSeparators(path);
    if (!path.empty() && path.back() != PathSeparatorChar()) path += PathSeparatorChar();
  }
  if (flags & kNormalizeTrimSeparators) path = TrimTrailingSeparators(path);
  if (flags & kNormalizeBackslashes) {
    for (wchar_t& ch : path) {
      if (ch == L'/') ch = L'\\';
    }
  }
}

bool ValidateFileName(const std::wstring& name, std::wstring* cleaned) {
  const size_t start = name.find_first_not_of(L" \r\t\n");
  const std::wstring trimmed = start == std::wstring::npos ? std::wstring() : name.substr(start);
  if (cleaned) *cleaned = trimmed;
  if (trimmed.empty()) return false;

  bool valid = true;
  // cleaned is a copy of trimmed, so the same index finds the character to replace: "  a:b" is
  // checked as "a:b", gives false, and leaves "a_b" in cleaned.
  for (size_t i = 0; i < trimmed.size(); ++i) {
    if (std::wstring_view(L"/\\*?<>|:\"").find(trimmed[i]) != std::wstring_view::npos) {
      valid = false;
      if (cleaned) (*cleaned)[i] = L'_';
    }
  }
  if (!valid) return false;

  static constexpr const wchar_t* kReserved[] = {
      L"CON",  L"PRN",  L"AUX",  L"NUL",  L"COM1", L"COM2", L"COM3", L"COM4",
      L"COM5", L"COM6", L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2", L"LPT3",
      L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9"};
  // Every reserved name has three or four characters, so other lengths skip the table. "nul" gives
  // false with "_nul" in cleaned.
  if (trimmed.size() == 3 || trimmed.size() == 4) {
    for (const wchar_t* reserved : kReserved) {
      if (EqualsIgnoringCase(trimmed, reserved)) {
        if (cleaned) *cleaned = L"_" + trimmed;
        return false;
      }
    }
  }
  return true;
}

}  // namespace LM
