#pragma once
// The system side of code-page conversion: which multi-byte pages exist and
// how their bytes turn into code points and back. UTF-8 and UTF-16 go
// through platform/win/utf_codec.h; 936, 950, 54936 and UTF-7 (65000) through
// the C library's iconv.
//
// Decoding never stops at bad input: each undecodable sequence becomes
// U+FFFD. Encoding replaces what the page cannot hold (and wide values that
// are not Unicode scalar values) and reports that it did.

#include <cstddef>
#include <cstdint>
#include <string>

namespace LM {

// The ANSI, OEM and thread pages (0, 1, 3) become 65001; others unchanged.
std::uint32_t ResolveCodePage(std::uint32_t codePage);
// True for the multi-byte pages that can be converted here (UTF-16 pages are
// not multi-byte and give false).
bool IsMultiByteCodePageAvailable(std::uint32_t codePage);

// False, with `out` untouched, for a page that is not available.
bool DecodeMultiByte(std::uint32_t codePage, const char* bytes, std::size_t count,
                     std::wstring& out);
// What the page cannot hold becomes `defaultChar` when it is not 0, else the
// page's own replacement (U+FFFD for the Unicode pages, '?' for the others);
// *substituted (may be null) tells whether that happened. False for a page
// that is not available.
bool EncodeMultiByte(std::uint32_t codePage, const wchar_t* text, std::size_t count,
                     char defaultChar, bool* substituted, std::string& out);

// UTF-16 bytes in either byte order. Encoding writes surrogate pairs above
// U+FFFF and U+FFFD for non-scalar values; decoding joins pairs and turns a
// lone surrogate or a dangling odd byte into U+FFFD.
std::string EncodeUtf16(const wchar_t* text, std::size_t count, bool bigEndian);
std::wstring DecodeUtf16(const char* bytes, std::size_t count, bool bigEndian);

}  // namespace LM
