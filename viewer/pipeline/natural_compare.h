#pragma once
// The natural order of file names in which the viewer steps through a
// folder: runs of digits compare as numbers, letters compare ignoring case.

#include <string_view>

namespace LM {

// Negative, 0 or positive. Names that differ only in letter case or in the
// leading zeros of a number compare equal here.
int NaturalCompare(std::wstring_view a, std::wstring_view b);

// A strict total order: natural order first, then code point by code point,
// so names that NaturalCompare calls equal (on Linux these are distinct
// files, such as "a.jpg" and "A.jpg") still have a fixed place and a binary
// search finds each of them.
bool NaturalLess(std::wstring_view a, std::wstring_view b);

}  // namespace LM
