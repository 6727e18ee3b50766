#pragma once
// Path text: name parts, joining, normalising and checking file names. Pure
// text work; nothing here looks at the disk.
//
// "\" and "/" both separate (the last of either splits folder and name).
// Paths built here use "/"; there are no drive letters, so a path is absolute
// when it starts with a separator.

#include <cstdint>
#include <string>

namespace LM {

// Flags of NormalizePath, applied in this order.
constexpr std::uint32_t kNormalizeLowerCase = 0x1;
constexpr std::uint32_t kNormalizeUpperCase = 0x2;
constexpr std::uint32_t kNormalizeStripQuotes = 0x4;
constexpr std::uint32_t kNormalizeTrailingSeparator = 0x10;
constexpr std::uint32_t kNormalizeTrimSeparators = 0x20;
constexpr std::uint32_t kNormalizeBackslashes = 0x40000000;

// The separator paths are built with ("/"), the other one accepted ("\"),
// and the two wildcards.
wchar_t PathSeparatorChar();
wchar_t AltPathSeparatorChar();
wchar_t WildcardOneChar();
wchar_t WildcardAnyChar();

bool IsPathSeparator(wchar_t ch);

// Text after the last separator; empty when the path ends with one; the
// whole path when it has none.
std::wstring GetFileName(const std::wstring& path);
// GetFileName without its last "." and what follows.
std::wstring GetFileTitle(const std::wstring& path);
// From the last "." of the name to the end, dot included; empty without one.
std::wstring GetFileExtension(const std::wstring& path);
// Position of the last "." anywhere in the text, -1 when there is none.
int FindLastDot(const std::wstring& text);
// Folder (when there is one) + "/" + title + extension (the caller's dot).
std::wstring ChangeFileExtension(const std::wstring& path, const std::wstring& extension);
// Splits at the last separator: folder before it, the separator found, and
// the name after it. Without one: folder = path, the other two empty.
void SplitAtLastBackslash(const std::wstring& path, std::wstring& folder,
                          std::wstring& separator, std::wstring& name);

bool IsAbsolutePath(const std::wstring& path);
// Folder and relative path joined by one "/"; a relative path that is itself
// absolute comes back as it is. Surrounding double quotes are removed from
// both. The root folder "/" keeps its separator.
std::wstring CombinePath(const std::wstring& folder, const std::wstring& relative);
bool HasWildcards(const std::wstring& path);
std::wstring QuotePath(const std::wstring& path);
// Removes one pair of double quotes around a text of at least two characters.
std::wstring StripSurroundingQuotes(const std::wstring& path);
// Removes trailing separators, except that a path made only of separators
// becomes "/" (the root stays the root).
std::wstring TrimTrailingSeparators(const std::wstring& path);
void NormalizePath(std::wstring& path, std::uint32_t flags);

// Whether the name can be a file name on every system the suite's files
// travel to: not empty, none of / \ * ? < > | : and the double quote, and not
// a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9). Leading
// whitespace is dropped first. The cleaned name, when asked for, has "_" for
// each bad character or "_" before a reserved name.
bool ValidateFileName(const std::wstring& name, std::wstring* cleaned = nullptr);

}  // namespace LM
