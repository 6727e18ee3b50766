#pragma once
// Text crosses every POSIX boundary as UTF-8 while the suite's code holds
// wide text as code points; these are the two directions between them.

#include <string>
#include <string_view>

namespace base {

// Malformed UTF-8 (stray continuation bytes, overlong forms, surrogates,
// truncated sequences) becomes U+FFFD, one per offending byte.
std::wstring UTF8ToWide(std::string_view utf8);

// Values that are not Unicode scalar values become U+FFFD.
std::string WideToUTF8(std::wstring_view wide);

}  // namespace base
