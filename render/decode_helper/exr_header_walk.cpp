#include "render/decode_helper/exr_header_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/windowed_bytes.h"

namespace LM {

namespace {

constexpr std::size_t kExrWindowBytes = 64 * 1024;
// Names of at most 31 bytes, or 255 with the long-names flag.
constexpr std::size_t kLongestExrName = 255;
constexpr std::uint32_t kExrTiledFlag = 0x200;
constexpr std::uint32_t kExrLongNamesFlag = 0x400;
constexpr std::uint32_t kExrMultiPartFlag = 0x1000;
// A header lists a few tens of attributes; past this it is no header.
constexpr unsigned kMaxExrAttributes = 4096;

// A text ended by a zero byte at `at` of at most `longest` bytes; none
// when it runs on or out of the file. `at` moves past its zero.
std::optional<std::string> ExrText(WindowedBytes& bytes, std::uint64_t& at, std::size_t longest) {
  const std::size_t room = static_cast<std::size_t>(
      std::min<std::uint64_t>(longest + 1, at < bytes.Size() ? bytes.Size() - at : 0));
  const std::uint8_t* text = bytes.At(at, room);
  if (!text || room == 0) return std::nullopt;
  const void* end = std::memchr(text, 0, room);
  if (!end) return std::nullopt;
  std::string read(reinterpret_cast<const char*>(text),
                   static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - text));
  at += read.size() + 1;
  return read;
}

// The header's integers are signed.
std::int32_t ExrInt(const std::uint8_t* p) { return static_cast<std::int32_t>(Le32(p)); }

// What a part's header says of its chunks.
struct ExrPart {
  bool hasWindow = false;
  std::int64_t width = 0, height = 0;
  int compression = -1;
  bool hasTiles = false;
  std::uint32_t tileWidth = 0, tileHeight = 0;
  int levelMode = 0, roundingMode = 0;
  std::optional<std::int64_t> chunkCount;
  std::string type;
};

// Reads one header from `at` to its closing zero byte; false when it runs
// out of the file or a value is not what its attribute must hold.
bool ReadExrHeader(WindowedBytes& bytes, std::uint64_t& at, std::size_t longestName, ExrPart& part) {
  for (unsigned attributes = 0;; ++attributes) {
    if (attributes > kMaxExrAttributes) return false;
    const std::optional<std::string> name = ExrText(bytes, at, longestName);
    if (!name) return false;
    if (name->empty()) return true;
    const std::optional<std::string> type = ExrText(bytes, at, longestName);
    const std::uint8_t* sizeBytes = bytes.At(at, 4);
    if (!type || !sizeBytes) return false;
    const std::int32_t size = ExrInt(sizeBytes);
    at += 4;
    if (size < 0 || static_cast<std::uint64_t>(size) > bytes.Size() - at) return false;
    const std::uint8_t* value = bytes.At(at, static_cast<std::size_t>(std::min(size, 64)));
    if (!value) return false;
    if (*name == "dataWindow") {
      if (*type != "box2i" || size != 16) return false;
      part.width = std::int64_t{ExrInt(value + 8)} - ExrInt(value) + 1;
      part.height = std::int64_t{ExrInt(value + 12)} - ExrInt(value + 4) + 1;
      part.hasWindow = true;
    } else if (*name == "compression") {
      if (size != 1) return false;
      part.compression = value[0];
    } else if (*name == "tiles") {
      if (size != 9) return false;
      part.tileWidth = Le32(value);
      part.tileHeight = Le32(value + 4);
      part.levelMode = value[8] & 0x0F;
      part.roundingMode = value[8] >> 4;
      part.hasTiles = true;
    } else if (*name == "chunkCount") {
      if (size != 4) return false;
      part.chunkCount = ExrInt(value);
    } else if (*name == "type") {
      part.type.assign(reinterpret_cast<const char*>(value), static_cast<std::size_t>(std::min(size, 64)));
    }
    at += static_cast<std::uint64_t>(size);
  }
}

// Scan lines a chunk holds under each compression.
std::optional<std::int64_t> ExrLinesPerChunk(int compression) {
  switch (compression) {
    case 0: case 1: case 2: return 1;       // none, run length, one-line zip
    case 3: case 5: return 16;              // zip, pxr24
    case 4: case 6: case 7: case 8: return 32;  // piz, b44, b44a, dwaa
    case 9: return 256;                     // dwab
    default: return std::nullopt;
  }
}

std::int64_t ExrLevelSide(std::int64_t side, int level, bool roundUp) {
  const std::int64_t scaled = roundUp ? (side + (std::int64_t{1} << level) - 1) >> level : side >> level;
  return std::max<std::int64_t>(scaled, 1);
}

int ExrLevelCount(std::int64_t side, bool roundUp) {
  int levels = 1;
  while (levels < 32 && ExrLevelSide(side, levels - 1, roundUp) > 1) ++levels;
  return levels;
}

std::int64_t ExrTiles(std::int64_t side, std::uint32_t tile) { return (side + tile - 1) / tile; }

// The chunks of a part whose header does not state their count.
std::optional<std::int64_t> ExrCountedChunks(const ExrPart& part, bool tiled) {
  if (!tiled) {
    const std::optional<std::int64_t> lines = ExrLinesPerChunk(part.compression);
    if (!lines) return std::nullopt;
    return (part.height + *lines - 1) / *lines;
  }
  if (!part.hasTiles || part.tileWidth == 0 || part.tileHeight == 0) return std::nullopt;
  const bool up = part.roundingMode == 1;
  std::int64_t count = 0;
  if (part.levelMode == 0) return ExrTiles(part.width, part.tileWidth) * ExrTiles(part.height, part.tileHeight);
  if (part.levelMode == 1) {
    const int levels = ExrLevelCount(std::max(part.width, part.height), up);
    for (int l = 0; l < levels; ++l) {
      count += ExrTiles(ExrLevelSide(part.width, l, up), part.tileWidth) *
               ExrTiles(ExrLevelSide(part.height, l, up), part.tileHeight);
    }
    return count;
  }
  if (part.levelMode == 2) {
    const int across = ExrLevelCount(part.width, up), down = ExrLevelCount(part.height, up);
    for (int x = 0; x < across; ++x) {
      for (int y = 0; y < down; ++y) {
        count += ExrTiles(ExrLevelSide(part.width, x, up), part.tileWidth) *
                 ExrTiles(ExrLevelSide(part.height, y, up), part.tileHeight);
      }
    }
    return count;
  }
  return std::nullopt;
}

}  // namespace

bool ExrHeadersLieInFile(HeaderBytes& in) {
  WindowedBytes bytes(in, kExrWindowBytes);
  {
    // Files too short for a signature and version are cut, not another format.
    const base::ByteReader start = in.At(0, 4);
    if (start.size() < 4) return start.size() == 0 || !start.Peeks("\x76\x2f\x31\x01", start.size());
    if (!start.Peeks("\x76\x2f\x31\x01", 4)) return true;
  }
  const std::uint8_t* version = bytes.At(4, 4);
  if (!version) return false;
  const auto flags = Le32(version);
  const bool multiPart = flags & kExrMultiPartFlag;
  const std::size_t longestName = (flags & kExrLongNamesFlag) ? kLongestExrName : 31;
  std::uint64_t at = 8;
  std::vector<ExrPart> parts;
  for (;;) {
    if (multiPart) {
      // The list of headers ends with an empty one.
      const std::uint8_t* next = bytes.At(at, 1);
      if (!next) return false;
      if (*next == 0 && !parts.empty()) {
        ++at;
        break;
      }
    }
    if (parts.size() >= kMaxExrParts) return false;
    ExrPart part;
    if (!ReadExrHeader(bytes, at, longestName, part)) return false;
    if (!part.hasWindow || part.width <= 0 || part.height <= 0) return false;
    parts.push_back(part);
    if (!multiPart) break;
  }
  // Every part's offsets, one 64-bit position a chunk, then the chunks.
  std::uint64_t tables = 0;
  std::vector<std::uint64_t> counts;
  for (const ExrPart& part : parts) {
    const bool tiled = multiPart ? part.type.find("tile") != std::string::npos : (flags & kExrTiledFlag) != 0;
    const std::optional<std::int64_t> count = part.chunkCount ? part.chunkCount : ExrCountedChunks(part, tiled);
    if (!count || *count <= 0) return false;
    const auto chunks = static_cast<std::uint64_t>(*count);
    if (chunks > (bytes.Size() - at) / 8 || tables + chunks * 8 > bytes.Size() - at) return false;
    tables += chunks * 8;
    counts.push_back(chunks);
  }
  const std::uint64_t chunksStart = at + tables;
  for (const std::uint64_t count : counts) {
    for (std::uint64_t i = 0; i < count; ++i, at += 8) {
      const std::uint8_t* offset = bytes.At(at, 8);
      if (!offset) return false;
      const std::uint64_t position = Le64(offset);
      if (position < chunksStart || position >= bytes.Size()) return false;
    }
  }
  return true;
}

}  // namespace LM
