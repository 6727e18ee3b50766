#pragma once
// Conversions between wide text (std::wstring of code points) and narrow
// text: UTF-8, the program's code page and the system's multi-byte pages.
//
// Bad input never stops a conversion: undecodable bytes become U+FFFD, and
// wide values that are not Unicode scalar values (lone surrogates, values
// past U+10FFFF) become U+FFFD or the caller's default character.

#include <cstdint>
#include <string>

namespace LM {

// Code-page numbers as the rest of the suite speaks of them. The ANSI, OEM
// and thread pages all stand for UTF-8 here.
inline constexpr std::uint32_t CP_ACP = 0;
inline constexpr std::uint32_t CP_OEMCP = 1;
inline constexpr std::uint32_t CP_THREAD_ACP = 3;
inline constexpr std::uint32_t CP_UTF16LE = 1200;
inline constexpr std::uint32_t CP_UTF16BE = 1201;
inline constexpr std::uint32_t CP_UTF7 = 65000;
inline constexpr std::uint32_t CP_UTF8 = 65001;

// The page that CP_ACP stands for (65001).
std::uint32_t GetAnsiCodePage();

// --- Direct UTF-8 -----------------------------------------------------------

// Zero-terminated UTF-8 to wide text; empty for null or empty input.
std::wstring UTF8ToUnicode(const char* text);
std::wstring UTF8ToUnicode(const std::string& text);
// Zero-terminated wide text to UTF-8; empty for null or empty input.
std::string UnicodeToUTF8(const wchar_t* text);
std::string UnicodeToUTF8(const std::wstring& text);

// --- Program code page --------------------------------------------------------

// The page that ToWide/ToNarrow try before the ANSI page; 0 means unset.
// Meant to be set once at start-up, before conversions run.
void SetProgramCodePage(std::uint32_t codePage);
std::uint32_t GetProgramCodePage();

// `length` < 0 means up to the first zero byte (the zero is not part of the
// result). Null bytes give an empty string with *ok true; an empty input, an
// unknown page or a failed conversion give an empty string with *ok false.
// `ok` may be null.
std::wstring MultiByteToWide(const char* bytes, int length, std::uint32_t codePage,
                             bool* ok);
// Program code page first, the ANSI page when unset or when that fails.
std::wstring ToWideN(const char* bytes, int length);
std::wstring ToWide(const std::string& text);
std::wstring ToWide(const char* text);  // null gives an empty string

// Characters the page cannot hold become `defaultChar` (then *usedDefault is
// set), or the page's own replacement when defaultChar is 0. The result ends
// at the first zero character of the text. `usedDefault` and `ok` may be null.
std::string WideToMultiByte(const std::wstring& text, std::uint32_t codePage,
                            char defaultChar, bool* usedDefault, bool* ok);
// Program code page first, the ANSI page when unset or when that fails.
std::string ToNarrowEx(const std::wstring& text, char defaultChar, bool* usedDefault);
// ToNarrowEx with "_" for whatever cannot be represented.
std::string ToNarrow(const std::wstring& text);

// --- Encoding helpers over the code-page converter --------------------------

// True on success; `out` is left alone on failure (also for a count of 0).
// The result ends at the first zero character.
bool Utf8ToWide(const char* bytes, std::uint32_t count, std::wstring& out);
// Converts `count` wide characters; a leading U+FEFF is kept as a mark.
bool WideToUtf8(const wchar_t* chars, std::uint32_t count, std::string& out);
// True when the bytes follow the UTF-8 lead/continuation pattern and at least
// one byte is 0x80 or above (plain ASCII does not count as UTF-8 here).
bool IsUtf8(const char* bytes, std::uint32_t count);
// Stores the wide text only when the bytes are UTF-8 that survives a round
// trip unchanged; `out` is untouched otherwise.
bool TryUtf8ToWide(const char* bytes, std::uint32_t count, std::wstring& out);

}  // namespace LM
