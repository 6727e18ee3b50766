#pragma once
// Helpers on wide strings (std::wstring of code points) and narrow strings
// (bytes): comparison ignoring case, editing in place, substrings, splitting,
// joining and null-safe calls on zero-terminated texts. Narrow forms end in A
// and follow the same rules byte by byte. Case mapping follows the process
// locale (towupper/toupper).
//
// Formatting and number conversions live in string_format.h, wildcard
// matching in wildcard_match.h; both come in with this header.

#include <cstddef>
#include <string>
#include <vector>

#include "common/string_format.h"
#include "common/wildcard_match.h"

namespace LM {

// Blank, carriage return, tab, line feed.
inline constexpr const wchar_t* kWhitespace = L" \r\t\n";
inline constexpr const char* kWhitespaceA = " \r\t\n";

// --- Comparison -------------------------------------------------------------

// Up to n characters, both sides upper-cased; the difference of the first
// unequal pair, 0 when equal. Stops after a zero character. Null counts as "".
int CompareNoCaseN(const wchar_t* a, const wchar_t* b, std::size_t n);
int CompareNoCaseNA(const char* a, const char* b, std::size_t n);
// Case-sensitive; negative, 0 or positive (a proper prefix sorts first).
int Compare(const std::wstring& a, const std::wstring& b);
int CompareA(const std::string& a, const std::string& b);
// Ignoring case; a proper prefix compares unequal.
int CompareNoCase(const std::wstring& a, const std::wstring& b);
int CompareNoCaseA(const std::string& a, const std::string& b);

// Different lengths are unequal; a null text equals only another null text.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
bool EqualsNoCase(const wchar_t* a, const std::wstring& b);
bool EqualsNoCase(const std::wstring& a, const wchar_t* b);
bool EqualsNoCase(const wchar_t* a, const wchar_t* b);
// Zero-terminated texts, character by character after towupper.
bool StrEqualNoCase(const wchar_t* a, const wchar_t* b);
bool StrEqualNoCase(const std::wstring& a, const std::wstring& b);
bool EqualsNoCaseA(const std::string& a, const std::string& b);

// --- Editing in place -------------------------------------------------------

// Replaces every occurrence from the start; inserted text is not searched
// again. Nothing happens for a null or empty search text or a null
// replacement. Returns the number of replacements.
std::size_t ReplaceAll(std::wstring& s, const wchar_t* search, const wchar_t* replacement);
std::size_t ReplaceAll(std::wstring& s, const std::wstring& search, const std::wstring& replacement);
std::size_t ReplaceAllA(std::string& s, const char* search, const char* replacement);
std::size_t ReplaceAllA(std::string& s, const std::string& search, const std::string& replacement);
void ReplaceChar(std::wstring& s, wchar_t from, wchar_t to);
void ReplaceCharA(std::string& s, char from, char to);

// Remove the longest run of set characters at that end; a null set does
// nothing.
void TrimLeft(std::wstring& s, const wchar_t* set = kWhitespace);
void TrimRight(std::wstring& s, const wchar_t* set = kWhitespace);
void Trim(std::wstring& s, const wchar_t* set = kWhitespace);
void TrimLeftA(std::string& s, const char* set = kWhitespaceA);
void TrimRightA(std::string& s, const char* set = kWhitespaceA);
void TrimA(std::string& s, const char* set = kWhitespaceA);
// Trims set characters at the chosen ends.
void TrimChars(std::wstring& s, const wchar_t* set, bool left, bool right);
std::wstring TrimCharsCopy(const std::wstring& s, const wchar_t* set, bool left, bool right);
// Every run of blanks (character 32) becomes one, then whitespace is trimmed.
std::wstring CollapseSpaces(const std::wstring& s);

void MakeUpper(std::wstring& s);
void MakeLower(std::wstring& s);
void MakeUpperA(std::string& s);
void MakeLowerA(std::string& s);
// Only the letters A to Z change.
void ToLowerAscii(std::wstring& s);
std::wstring ToLowerAsciiCopy(const std::wstring& s);
// Ideographic space to a blank, full-width forms U+FF01..U+FF5E to ASCII.
std::wstring ToHalfWidth(const std::wstring& s);

// --- Substrings ---------------------------------------------------------------

// n < 0: empty; otherwise the first / last min(n, length) characters.
std::wstring Left(const std::wstring& s, int n);
std::wstring Right(const std::wstring& s, int n);
// pos outside the text: empty; a negative count or one past the end: to the
// end; else `count` characters from pos.
std::wstring Mid(const std::wstring& s, int pos, int count = -1);
std::string LeftA(const std::string& s, int n);
std::string RightA(const std::string& s, int n);
std::string MidA(const std::string& s, int pos, int count = -1);

// The part before the first separator; `s` keeps what follows it. Without a
// separator the whole string is returned and `s` becomes empty. An empty
// string or separator gives an empty result and leaves `s` alone.
std::wstring TakeToken(std::wstring& s, const std::wstring& separator);
// The text between the first begin marker and the first end marker after it;
// `s` is cut to what follows the end marker. An empty begin marker is found
// at the start. When a marker is missing: empty result, `s` unchanged.
std::wstring ExtractBetween(std::wstring& s, const std::wstring& begin, const std::wstring& end);

// --- Splitting and joining ----------------------------------------------------

// Appends to `out`. Every separator ends an item (empty items kept); the text
// after the last separator is appended only when it is not empty.
void Split(const std::wstring& s, wchar_t separator, std::vector<std::wstring>& out);
void SplitA(const std::string& s, char separator, std::vector<std::string>& out);
// Appends the non-empty items between characters of `set`; returns how many.
int SplitAny(const std::wstring& s, const wchar_t* set, std::vector<std::wstring>& out);
int SplitAnyA(const std::string& s, const char* set, std::vector<std::string>& out);
// Appends the blank-separated parts; double quotes group and are dropped;
// parts are trimmed of whitespace and kept only when non-empty.
void SplitCommandLine(const std::wstring& s, std::vector<std::wstring>& out);
// Non-empty items in double quotes, separated by one blank.
std::wstring JoinQuoted(const std::vector<std::wstring>& items);

// --- Zero-terminated texts (null-safe) ---------------------------------------

std::size_t StrLen(const wchar_t* s);  // 0 for null
std::size_t StrLenA(const char* s);
// Copies at most size - 1 characters and terminates; null when a pointer is
// null or size is 0, else the destination.
wchar_t* StrCopy(wchar_t* dest, std::size_t size, const wchar_t* src);
char* StrCopyA(char* dest, std::size_t size, const char* src);
const wchar_t* StrStr(const wchar_t* s, const wchar_t* find);  // null when either is null
const char* StrStrA(const char* s, const char* find);
const wchar_t* StrChr(const wchar_t* s, wchar_t c);  // null for null text
const char* StrChrA(const char* s, char c);
wchar_t ToUpperChar(wchar_t c);
wchar_t ToLowerChar(wchar_t c);
char ToUpperCharA(char c);
char ToLowerCharA(char c);
std::wstring MakeString(const wchar_t* s);  // empty for null

// The file name of a path without its extension, and the extension with its
// dot (from the last '.' of the name). "\" and "/" both separate folders.
// Either output may be null. Returns 0, or EINVAL (22) for a null path.
int SplitNameAndExtension(const wchar_t* path, std::wstring* name, std::wstring* extension);

}  // namespace LM
