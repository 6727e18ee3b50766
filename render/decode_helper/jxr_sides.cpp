/*
 * Reads the width, height and orientation a JPEG XR container declares by walking its first
 * directory, whose 12-byte entries each hold a tag, a type, a count and a value, all
 * little-endian. Reads go through `in.At`, and each result is checked against the length it asked
 * for, so a short file yields none instead of reading past its end.
 */
#include "render/decode_helper/jxr_sides.h"

#include "platform/picture_header/byte_order.h"

namespace LM {

namespace {

constexpr std::uint16_t kJxrWidthTag = 0xBC80;
constexpr std::uint16_t kJxrHeightTag = 0xBC81;
constexpr std::uint16_t kJxrOrientationTag = 0xBC02;
constexpr std::uint16_t kJxrTypeByte = 1;
constexpr std::uint16_t kJxrTypeShort = 3;
constexpr std::uint16_t kJxrTypeLong = 4;
constexpr std::size_t kJxrEntryBytes = 12;
// Directories of real files hold a score of entries.
constexpr std::uint32_t kMostJxrEntries = 1024;


}  // namespace

// The directory's offset is the 32-bit value at byte 4, held in 64 bits so `at + 2` cannot wrap.
std::optional<JxrSides> ReadJxrSides(HeaderBytes& in) {
  base::ByteReader start = in.At(0, 8);
  if (start.size() < 8 || !start.Peeks("II\xBC", 3)) return std::nullopt;
  const std::uint64_t at = Le32(start.current() + 4);
  base::ByteReader countBytes = in.At(at, 2);
  if (countBytes.size() < 2) return std::nullopt;
  const std::uint32_t count = Le16(countBytes.current());
  // The cap keeps the entries' read at 12288 bytes at most.
  if (count == 0 || count > kMostJxrEntries) return std::nullopt;
  base::ByteReader entries = in.At(at + 2, count * kJxrEntryBytes);
  if (entries.size() < count * kJxrEntryBytes) return std::nullopt;
  JxrSides sides;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = entries.current() + i * kJxrEntryBytes;
    const std::uint16_t tag = Le16(e), type = Le16(e + 2);
    // Only entries of a count of one are taken; a tag given twice keeps its later value.
    if ((tag != kJxrWidthTag && tag != kJxrHeightTag && tag != kJxrOrientationTag) || Le32(e + 4) != 1) continue;
    // An unknown type reads as 0, which for a side means refusal below.
    const std::uint32_t value = type == kJxrTypeByte    ? e[8]
                                : type == kJxrTypeShort ? Le16(e + 8)
                                : type == kJxrTypeLong  ? Le32(e + 8)
                                                        : 0;
    if (tag == kJxrOrientationTag) sides.orientation = value;
    else (tag == kJxrWidthTag ? sides.width : sides.height) = value;
  }
  if (sides.width == 0 || sides.height == 0) return std::nullopt;
  return sides;
}

}  // namespace LM
