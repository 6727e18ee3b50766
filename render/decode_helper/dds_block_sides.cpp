#include "render/decode_helper/dds_block_sides.h"

#include <cstring>

namespace LM {

namespace {

constexpr std::size_t kHeightAt = 12, kWidthAt = 16, kFormatFlagsAt = 80, kFourCcAt = 84, kHeaderEnd = 128;
constexpr std::uint32_t kFourCcFlag = 0x4;

std::uint32_t DdsLe32(const std::uint8_t* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void PutDdsLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

DdsSides RoundDdsSidesToBlocks(std::vector<std::uint8_t>& input) {
  if (input.size() < kHeaderEnd || std::memcmp(input.data(), "DDS ", 4) != 0) return {};
  if (!(DdsLe32(input.data() + kFormatFlagsAt) & kFourCcFlag)) return {};
  const std::uint8_t* fourCc = input.data() + kFourCcAt;
  if (std::memcmp(fourCc, "DXT1", 4) != 0 && std::memcmp(fourCc, "DXT3", 4) != 0 &&
      std::memcmp(fourCc, "DXT5", 4) != 0) {
    return {};
  }
  const DdsSides sides{DdsLe32(input.data() + kWidthAt), DdsLe32(input.data() + kHeightAt)};
  if (sides.width == 0 || sides.height == 0 || sides.width > 0xFFFFFFF0u || sides.height > 0xFFFFFFF0u ||
      (sides.width % 4 == 0 && sides.height % 4 == 0)) {
    return {};
  }
  PutDdsLe32(input.data() + kWidthAt, (sides.width + 3) & ~3u);
  PutDdsLe32(input.data() + kHeightAt, (sides.height + 3) & ~3u);
  return sides;
}

}  // namespace LM
