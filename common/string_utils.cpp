/*
 * Compares, edits, slices, splits and joins wide and narrow strings; each public call forwards to
 * one template so both character types share one rule. Case work goes through the C library's
 * towupper/toupper and so follows the current locale, except ToLowerAscii, which maps only A to Z.
 * Most pointer arguments are checked for null, which gives an empty result, 0 or no change. The
 * split functions append to the caller's vector without clearing it.
 */
#include "common/string_utils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string_view>

#include "common/path_text.h"

namespace LM {
namespace {

// Case mapping per character type; narrow bytes go through unsigned char so
// bytes above 0x7F never reach toupper as negative values.
wchar_t Upper(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }
wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The narrow value goes through unsigned char so that bytes above 0x7F compare above ASCII rather
// than below it.
int UpperValue(wchar_t c) { return static_cast<int>(Upper(c)); }
int UpperValue(char c) { return static_cast<unsigned char>(Upper(c)); }

// Compares at most n characters of the upper-cased texts, taking null as empty, and stops early at
// a shared terminator; the result is the difference of the first unequal upper-cased values.
// Example: "abc" against "ABD" meets 'C' against 'D' at index 2 and returns -1.
template <typename Char>
int CompareNoCaseNT(const Char* a, const Char* b, std::size_t n) {
  static constexpr Char kEmpty[1] = {Char(0)};
  if (a == nullptr) a = kEmpty;
  if (b == nullptr) b = kEmpty;
  for (std::size_t i = 0; i < n; ++i) {
    const int ua = UpperValue(a[i]);
    const int ub = UpperValue(b[i]);
    if (ua != ub) return ua - ub;
    if (a[i] == Char(0)) break;
  }
  return 0;
}

template <typename Char>
int CompareT(const std::basic_string<Char>& a, const std::basic_string<Char>& b) {
  const int result = a.compare(b);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

template <typename Char>
std::size_t ReplaceAllT(std::basic_string<Char>& s, std::basic_string_view<Char> search,
                        std::basic_string_view<Char> replacement) {
  // An empty search would match at every position without end, so it replaces nothing.
  if (search.empty()) return 0;
  std::size_t count = 0;
  for (std::size_t pos = s.find(search); pos != std::basic_string<Char>::npos;
       pos = s.find(search, pos + replacement.size())) {
    s.replace(pos, search.size(), replacement);
    ++count;
  }
  return count;
}

template <typename Char>
void TrimT(std::basic_string<Char>& s, const Char* set, bool left, bool right) {
  if (set == nullptr || s.empty()) return;
  // The right side goes first. When every character is in the set, find_last_not_of gives npos,
  // and npos + 1 wraps to 0, which erases the whole string.
  if (right) s.erase(s.find_last_not_of(set) + 1);
  // find_first_not_of gives npos when every character is in the set; clamping it to size() erases
  // the whole string.
  if (left) s.erase(0, std::min(s.find_first_not_of(set), s.size()));
}

template <typename Char>
std::basic_string<Char> LeftT(const std::basic_string<Char>& s, int n) {
  if (n < 0) return {};
  // substr clamps a count beyond the end, so Left of "abc" with 10 gives "abc".
  return s.substr(0, static_cast<std::size_t>(n));
}

template <typename Char>
std::basic_string<Char> RightT(const std::basic_string<Char>& s, int n) {
  if (n < 0) return {};
  const std::size_t take = std::min(static_cast<std::size_t>(n), s.size());
  return s.substr(s.size() - take);
}

template <typename Char>
std::basic_string<Char> MidT(const std::basic_string<Char>& s, int pos, int count) {
  // A start at or past the end gives an empty string instead of letting substr throw; a negative
  // count takes the rest.
  if (pos < 0 || static_cast<std::size_t>(pos) >= s.size()) return {};
  if (count < 0) return s.substr(static_cast<std::size_t>(pos));
  return s.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
}

// Keeps empty fields between separators but drops the empty field after a trailing one: "a,,b,"
// split at ',' appends "a", "" and "b", and an empty string appends nothing.
template <typename Char>
void SplitT(const std::basic_string<Char>& s, Char separator,
            std::vector<std::basic_string<Char>>& out) {
  std::size_t start = 0;
  for (std::size_t pos = s.find(separator); pos != std::basic_string<Char>::npos;
       pos = s.find(separator, start)) {
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
  if (start < s.size()) out.push_back(s.substr(start));
}

// Any run of characters from the set counts as one break, and empty pieces are never appended; a
// null set yields the whole text as one piece. Example: "a,;b" with ",;" appends "a" and "b" and
// returns 2.
template <typename Char>
int SplitAnyT(const std::basic_string<Char>& s, const Char* set,
              std::vector<std::basic_string<Char>>& out) {
  int appended = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t found = set ? s.find_first_of(set, pos) : std::basic_string<Char>::npos;
    if (found == std::basic_string<Char>::npos) {
      out.push_back(s.substr(pos));
      ++appended;
      break;
    }
    if (found > pos) {
      out.push_back(s.substr(pos, found - pos));
      ++appended;
    }
    pos = found + 1;
  }
  return appended;
}

template <typename Char>
Char* StrCopyT(Char* dest, std::size_t size, const Char* src) {
  // Null pointers or a zero size write nothing and return null.
  if (dest == nullptr || src == nullptr || size == 0) return nullptr;
  std::size_t i = 0;
  // Copies at most size - 1 characters and always terminates: "abcd" into size 3 gives "ab".
  for (; i + 1 < size && src[i] != Char(0); ++i) dest[i] = src[i];
  dest[i] = Char(0);
  return dest;
}

}  // namespace

// --- Comparison -------------------------------------------------------------

int CompareNoCaseN(const wchar_t* a, const wchar_t* b, std::size_t n) {
  return CompareNoCaseNT(a, b, n);
}

int CompareNoCaseNA(const char* a, const char* b, std::size_t n) { return CompareNoCaseNT(a, b, n); }

int Compare(const std::wstring& a, const std::wstring& b) { return CompareT(a, b); }
int CompareA(const std::string& a, const std::string& b) { return CompareT(a, b); }

int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  // Comparing up to the longer length lets the shorter text's terminator decide: "ab" against
  // "abc" meets 0 against 'C' and is negative.
  return CompareNoCaseN(a.c_str(), b.c_str(), std::max(a.size(), b.size()));
}

int CompareNoCaseA(const std::string& a, const std::string& b) {
  return CompareNoCaseNA(a.c_str(), b.c_str(), std::max(a.size(), b.size()));
}

bool StrEqualNoCase(const wchar_t* a, const wchar_t* b) {
  // Two nulls are equal; one null never equals a text.
  if (a == nullptr || b == nullptr) return a == b;
  for (;; ++a, ++b) {
    if (*a != *b && Upper(*a) != Upper(*b)) return false;
    if (*a == L'\0') return true;
  }
}

bool StrEqualNoCase(const std::wstring& a, const std::wstring& b) {
  return StrEqualNoCase(a.c_str(), b.c_str());
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  // A length mismatch is rejected before any characters are mapped.
  return a.size() == b.size() && StrEqualNoCase(a.c_str(), b.c_str());
}

bool EqualsNoCase(const wchar_t* a, const std::wstring& b) {
  return a != nullptr && StrEqualNoCase(a, b.c_str());
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  return b != nullptr && StrEqualNoCase(a.c_str(), b);
}

bool EqualsNoCase(const wchar_t* a, const wchar_t* b) { return StrEqualNoCase(a, b); }

bool EqualsNoCaseA(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// --- Editing in place -------------------------------------------------------

std::size_t ReplaceAll(std::wstring& s, const wchar_t* search, const wchar_t* replacement) {
  if (search == nullptr || replacement == nullptr) return 0;
  return ReplaceAllT<wchar_t>(s, search, replacement);
}

std::size_t ReplaceAll(std::wstring& s, const std::wstring& search, const std::wstring& replacement) {
  return ReplaceAllT<wchar_t>(s, search, replacement);
}

std::size_t ReplaceAllA(std::string& s, const char* search, const char* replacement) {
  if (search == nullptr || replacement == nullptr) return 0;
  return ReplaceAllT<char>(s, search, replacement);
}

std::size_t ReplaceAllA(std::string& s, const std::string& search, const std::string& replacement) {
  return ReplaceAllT<char>(s, search, replacement);
}

void ReplaceChar(std::wstring& s, wchar_t from, wchar_t to) { std::replace(s.begin(), s.end(), from, to); }
void ReplaceCharA(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

void TrimLeft(std::wstring& s, const wchar_t* set) { TrimT(s, set, true, false); }
void TrimRight(std::wstring& s, const wchar_t* set) { TrimT(s, set, false, true); }
void Trim(std::wstring& s, const wchar_t* set) { TrimT(s, set, true, true); }
void TrimLeftA(std::string& s, const char* set) { TrimT(s, set, true, false); }
void TrimRightA(std::string& s, const char* set) { TrimT(s, set, false, true); }
void TrimA(std::string& s, const char* set) { TrimT(s, set, true, true); }

void TrimChars(std::wstring& s, const wchar_t* set, bool left, bool right) { TrimT(s, set, left, right); }

std::wstring TrimCharsCopy(const std::wstring& s, const wchar_t* set, bool left, bool right) {
  std::wstring copy = s;
  TrimT(copy, set, left, right);
  return copy;
}

std::wstring CollapseSpaces(const std::wstring& s) {
  std::wstring collapsed;
  collapsed.reserve(s.size());
  for (const wchar_t c : s) {
    // Only the space character collapses: each later space in a run is skipped, and the result is
    // then trimmed with Trim's default set.
    if (c == L' ' && !collapsed.empty() && collapsed.back() == L' ') continue;
    collapsed += c;
  }
  Trim(collapsed);
  return collapsed;
}

void MakeUpper(std::wstring& s) {
  for (wchar_t& c : s) c = Upper(c);
}
void MakeLower(std::wstring& s) {
  for (wchar_t& c : s) c = Lower(c);
}
void MakeUpperA(std::string& s) {
  for (char& c : s) c = Upper(c);
}
void MakeLowerA(std::string& s) {
  for (char& c : s) c = Lower(c);
}

void ToLowerAscii(std::wstring& s) {
  for (wchar_t& c : s) {
    // Only ASCII A to Z change, whatever the locale, unlike MakeLower.
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
}

std::wstring ToLowerAsciiCopy(const std::wstring& s) {
  std::wstring copy = s;
  ToLowerAscii(copy);
  return copy;
}

std::wstring ToHalfWidth(const std::wstring& s) {
  std::wstring half = s;
  for (wchar_t& c : half) {
    // U+3000, the ideographic space, becomes a plain space. The fullwidth forms U+FF01 to U+FF5E
    // shift down by 0xFEE0 onto ASCII 0x21 to 0x7E, so U+FF21 becomes 'A'.
    if (c == 0x3000) {
      c = L' ';
    } else if (c >= 0xFF01 && c <= 0xFF5E) {
      c = static_cast<wchar_t>(c - 0xFEE0);
    }
  }
  return half;
}

// --- Substrings ---------------------------------------------------------------

std::wstring Left(const std::wstring& s, int n) { return LeftT(s, n); }
std::wstring Right(const std::wstring& s, int n) { return RightT(s, n); }
std::wstring Mid(const std::wstring& s, int pos, int count) { return MidT(s, pos, count); }
std::string LeftA(const std::string& s, int n) { return LeftT(s, n); }
std::string RightA(const std::string& s, int n) { return RightT(s, n); }
std::string MidA(const std::string& s, int pos, int count) { return MidT(s, pos, count); }

// Removes the first token and its separator from s: "a;b;c" with ";" returns "a" and leaves "b;c".
// Without a separator the whole text is returned and s is emptied. An empty s or separator returns
// empty and leaves s alone.
std::wstring TakeToken(std::wstring& s, const std::wstring& separator) {
  if (s.empty() || separator.empty()) return {};
  const std::size_t pos = s.find(separator);
  if (pos == std::wstring::npos) {
    std::wstring whole;
    whole.swap(s);
    return whole;
  }
  std::wstring token = s.substr(0, pos);
  s.erase(0, pos + separator.size());
  return token;
}

// Returns the text between the first begin and the next end after it, and erases s through that
// end, text before begin included: "x<a>y" with "<" and ">" returns "a" and leaves "y". When
// either marker is missing, s is unchanged.
std::wstring ExtractBetween(std::wstring& s, const std::wstring& begin, const std::wstring& end) {
  if (s.empty()) return {};
  const std::size_t beginPos = s.find(begin);
  if (beginPos == std::wstring::npos) return {};
  const std::size_t textPos = beginPos + begin.size();
  const std::size_t endPos = s.find(end, textPos);
  if (endPos == std::wstring::npos) return {};
  std::wstring between = s.substr(textPos, endPos - textPos);
  s.erase(0, endPos + end.size());
  return between;
}

// --- Splitting and joining ----------------------------------------------------

void Split(const std::wstring& s, wchar_t separator, std::vector<std::wstring>& out) {
  SplitT(s, separator, out);
}

void SplitA(const std::string& s, char separator, std::vector<std::string>& out) {
  SplitT(s, separator, out);
}

int SplitAny(const std::wstring& s, const wchar_t* set, std::vector<std::wstring>& out) {
  return SplitAnyT(s, set, out);
}

int SplitAnyA(const std::string& s, const char* set, std::vector<std::string>& out) {
  return SplitAnyT(s, set, out);
}

void SplitCommandLine(const std::wstring& s, std::vector<std::wstring>& out) {
  std::wstring item;
  bool inQuotes = false;
  // Each item is trimmed and only non-empty ones are kept, so runs of spaces and an empty "" pair
  // add nothing.
  auto finishItem = [&] {
    Trim(item);
    if (!item.empty()) out.push_back(item);
    item.clear();
  };
  for (const wchar_t c : s) {
    // Quote characters only toggle the mode and never reach the item, while spaces inside quotes
    // stay: a "b c" d gives a, b c and d.
    if (c == L'"') {
      inQuotes = !inQuotes;
    } else if (c == L' ' && !inQuotes) {
      finishItem();
    } else {
      item += c;
    }
  }
  finishItem();
}

std::wstring JoinQuoted(const std::vector<std::wstring>& items) {
  std::wstring joined;
  for (const std::wstring& item : items) {
    // Empty items are skipped; each other item is wrapped in quotes as it stands, with single
    // spaces between items.
    if (item.empty()) continue;
    if (!joined.empty()) joined += L' ';
    joined += L'"';
    joined += item;
    joined += L'"';
  }
  return joined;
}

// --- Zero-terminated texts ----------------------------------------------------

std::size_t StrLen(const wchar_t* s) { return s ? std::wcslen(s) : 0; }
std::size_t StrLenA(const char* s) { return s ? std::strlen(s) : 0; }

wchar_t* StrCopy(wchar_t* dest, std::size_t size, const wchar_t* src) { return StrCopyT(dest, size, src); }
char* StrCopyA(char* dest, std::size_t size, const char* src) { return StrCopyT(dest, size, src); }

const wchar_t* StrStr(const wchar_t* s, const wchar_t* find) {
  return s && find ? std::wcsstr(s, find) : nullptr;
}

const char* StrStrA(const char* s, const char* find) { return s && find ? std::strstr(s, find) : nullptr; }

const wchar_t* StrChr(const wchar_t* s, wchar_t c) { return s ? std::wcschr(s, c) : nullptr; }
const char* StrChrA(const char* s, char c) { return s ? std::strchr(s, c) : nullptr; }

wchar_t ToUpperChar(wchar_t c) { return Upper(c); }
wchar_t ToLowerChar(wchar_t c) { return Lower(c); }
char ToUpperCharA(char c) { return Upper(c); }
char ToLowerCharA(char c) { return Lower(c); }

std::wstring MakeString(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

int SplitNameAndExtension(const wchar_t* path, std::wstring* name, std::wstring* extension) {
  if (path == nullptr) return EINVAL;
  const std::wstring_view whole(path);
  const auto lastSeparator = std::find_if(whole.rbegin(), whole.rend(), IsPathSeparator);
  // rend - lastSeparator is the index just after the last separator, or 0 when there is none, so
  // fileName is the last component.
  const std::wstring_view fileName = whole.substr(static_cast<std::size_t>(whole.rend() - lastSeparator));
  // The extension starts at the last dot and keeps it: "file.tar.gz" gives name "file.tar" and
  // extension ".gz". With no dot the extension is empty.
  const std::size_t dot = fileName.rfind(L'.');
  const std::size_t nameLength = dot == std::wstring_view::npos ? fileName.size() : dot;
  if (name) name->assign(fileName.substr(0, nameLength));
  if (extension) extension->assign(fileName.substr(nameLength));
  return 0;
}

}  // namespace LM
