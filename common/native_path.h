#pragma once
// Wide paths of the suite and the byte paths of the POSIX calls.
//
// Inside the programs a path is a std::wstring of code points in which "\" and
// "/" both separate. At every POSIX call it becomes UTF-8 with "/" only. A name
// on disk need not be valid UTF-8: each byte that does not decode is carried
// as the code point U+DC00 + byte (0xDC80 to 0xDCFF, never a real character),
// so a name read from a folder listing reaches the same file when handed back.

#include <string>

namespace LM {

// True for the code points that carry one byte of a name that is not UTF-8.
constexpr bool IsEscapedByte(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// UTF-8 bytes for a POSIX call, "\" turned into "/". Code points that UTF-8
// cannot carry (other surrogates, values past U+10FFFF) become U+FFFD.
std::string ToNativePath(const std::wstring& path);

// The same bytes for a text that is no path (a program argument, a value
// handed to a library): "\" stays as it is.
std::string ToNativeText(const std::wstring& text);

// The wide form of bytes from the system (a folder entry, getcwd, an
// environment value). Round-trips with ToNativePath for every byte string
// without a backslash.
std::wstring FromNativePath(const std::string& bytes);

}  // namespace LM
