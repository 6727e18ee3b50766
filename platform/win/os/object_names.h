#pragma once
// How Windows object names become file names and shared-memory names.

#include <cstddef>
#include <string>
#include <string_view>

namespace LM::win {

// `kind` followed by "-" and the name made safe for one path component:
// ASCII letters, digits and "_-.{}" stay, every other byte of its UTF-8 form
// (so "/" and "\" too) becomes "%XX". Names are case-sensitive, as kernel
// object names are on Windows. A result longer than `max_length` is replaced
// by `kind` + "-#" + a 64-bit hash of the name. Empty for an empty name.
std::string ObjectStem(std::string_view kind, std::wstring_view name, size_t max_length);

}  // namespace LM::win
