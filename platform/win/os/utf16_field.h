#pragma once
// Fixed-size UTF-16LE text fields inside records that cross process
// boundaries (a path of 260 units in an open request): written only when the
// text and its terminator fit, read only when a terminator lies inside the
// field.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_types.h"

namespace LM::win {

// Writes `text` zero-terminated into bytes [offset, offset + 2 * units) of
// `record`, zero-filling the rest of the field and growing the record to hold
// it. False, with the record unchanged, when the text needs `units` units or
// more (a character past U+FFFF takes two).
bool WriteUtf16Field(std::vector<BYTE>& record, size_t offset, size_t units,
                     std::wstring_view text);

// Reads the zero-terminated text of the field. False when the field does not
// lie inside `record` or holds no terminator; an unpaired surrogate becomes
// U+FFFD.
bool ReadUtf16Field(const std::vector<BYTE>& record, size_t offset, size_t units,
                    std::wstring* text);

}  // namespace LM::win
