#pragma once
// Path and text functions of the render library. Path tests tolerate one pair
// of surrounding double quotes and trailing separators; "\" and "/" both
// separate. The "ANSI code page" is UTF-8 here.

#include <cstddef>
#include <string>

namespace LM::RenderFs {

bool FileExists(const std::wstring& path);
// False for a missing path and for a directory.
bool IsFile(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
// Creates each missing folder along the path; true when it is a directory afterwards.
bool CreateDirectories(const std::wstring& path);
// From the last "." of the file name to the end, dot included; empty without a dot.
std::wstring GetExtension(const std::wstring& path);
// The absolute, lexically normal form of the path and the position of its
// file-name part in it; false for an empty path.
bool GetFileNamePosition(const std::wstring& path, std::wstring* fullPath, std::size_t* namePos);
// Folder and name joined by one separator; a name that is already absolute
// ("/…" or a network path "\\…") is returned as it is.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
bool DeleteFile(const std::wstring& path);
// The system's text for an error number, without trailing line breaks and one
// trailing "."; "Unknown error" when the system has none.
std::wstring ErrorText(int code);
// Empty when errno is 0.
std::wstring LastErrorText();

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
// The bytes of a path for the decoders: as WideToAnsi, except that "\" turns
// into "/", the code points carrying the bytes of a name that is not UTF-8
// (see common/native_path.h) turn back into those bytes and other characters
// without an encoding (lone surrogates, values beyond U+10FFFF) become "_".
std::string WideToAnsiPath(const std::wstring& path);

}  // namespace LM::RenderFs
