#pragma once
// UTF-8 at every file and socket boundary, wide text (code points) inside.

#include <string>
#include <string_view>

namespace LM::win {

// Each maximal ill-formed subpart of the input becomes one U+FFFD; never
// fails.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The case fold used for names that Windows compares without case (registry
// keys and values, ini sections and keys): ASCII always, the rest as the C
// library's towlower knows it in the current locale.
std::wstring FoldCase(std::wstring_view text);
std::string FoldCaseUtf8(std::string_view text);

}  // namespace LM::win
