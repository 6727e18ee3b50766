#pragma once
// Text helpers of the toolkit: wide text (code points) at the API, UTF-8 in
// XML and packages, QString towards Qt.

#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace SOUI {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
QString ToQString(std::wstring_view text);
std::wstring FromQString(const QString& text);

// Only ASCII letters change: attribute names and resource ids are ASCII.
std::wstring ToLowerAscii(std::wstring_view text);
std::string ToLowerAscii(std::string_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);

std::wstring TrimBlanks(std::wstring_view text);
// Splits at every separator and trims each piece; an empty text gives none.
std::vector<std::wstring> SplitTrimmed(std::wstring_view text, wchar_t separator);

}  // namespace SOUI
