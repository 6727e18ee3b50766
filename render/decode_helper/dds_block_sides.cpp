/*
 * Checks a DDS header held in memory for DXT1, DXT3 or DXT5 with a side that is no multiple of
 * four. For such a file it rewrites both sides in place, rounded up to whole 4-pixel blocks, and
 * returns the old sides so the caller can cut the decoded picture back.
 */
#include "render/decode_helper/dds_block_sides.h"

#include "platform/picture_header/byte_order.h"

#include <cstring>

namespace LM {

namespace {

constexpr std::size_t kHeightAt = 12, kWidthAt = 16, kFormatFlagsAt = 80, kFourCcAt = 84, kHeaderEnd = 128;
constexpr std::uint32_t kFourCcFlag = 0x4;

}  // namespace

DdsSides RoundDdsSidesToBlocks(std::vector<std::uint8_t>& input) {
  if (input.size() < kHeaderEnd || std::memcmp(input.data(), "DDS ", 4) != 0) return {};
  if (!(Le32(input.data() + kFormatFlagsAt) & kFourCcFlag)) return {};
  const std::uint8_t* fourCc = input.data() + kFourCcAt;
  if (std::memcmp(fourCc, "DXT1", 4) != 0 && std::memcmp(fourCc, "DXT3", 4) != 0 &&
      std::memcmp(fourCc, "DXT5", 4) != 0) {
    return {};
  }
  const DdsSides sides{Le32(input.data() + kWidthAt), Le32(input.data() + kHeightAt)};
  // Sides above 0xFFFFFFF0 would wrap past zero when rounded up; sides already whole blocks need
  // nothing, and none is returned.
  if (sides.width == 0 || sides.height == 0 || sides.width > 0xFFFFFFF0u || sides.height > 0xFFFFFFF0u ||
      (sides.width % 4 == 0 && sides.height % 4 == 0)) {
    return {};
  }
  // Adding 3 and clearing the low two bits rounds up: 13 becomes 16, while 16 stays 16.
  PutLe32(input.data() + kWidthAt, (sides.width + 3) & ~3u);
  PutLe32(input.data() + kHeightAt, (sides.height + 3) & ~3u);
  return sides;
}

}  // namespace LM
