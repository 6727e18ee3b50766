#pragma once
// A Sun raster's stored bytes after its header and map: as they are, or
// run-length coded (type 2: 0x80, a count and a value stand for count + 1
// values; 0x80 and 0 for 0x80 itself).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LM {

// Exactly `wanted` bytes from `input` at `at`, decoded when `encoded`;
// false when the file holds fewer, or its runs say more than can be.
bool SunStoredBytes(const std::vector<std::uint8_t>& input, std::size_t at, bool encoded, std::size_t wanted,
                    std::vector<std::uint8_t>& out);

}  // namespace LM
