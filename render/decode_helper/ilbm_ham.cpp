#include "render/decode_helper/ilbm_ham.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "platform/picture_header/byte_order.h"

namespace LM {

namespace {

constexpr std::uint32_t kHoldAndModify = 0x800;  // the CAMG chunk's mode bit
constexpr std::uint8_t kMaskPlane = 1;           // BMHD masking: a plane of its own follows
constexpr std::uint8_t kByteRun = 1;             // BMHD compression
// Chunks before BODY, looked through for the mode: far more than any file has.
constexpr int kMostChunks = 256;
constexpr std::size_t kBitmapHeaderBytes = 20;

struct IlbmChunks {
  std::uint32_t width = 0, height = 0, planes = 0;
  std::uint8_t masking = 0, compression = 0;
  std::uint32_t mode = 0;
  std::size_t mapAt = 0, mapBytes = 0;
  std::size_t bodyAt = 0, bodyBytes = 0;
  bool haveHeader = false;
};

bool IsIlbmForm(const std::uint8_t* head) {
  return std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "ILBM", 4) == 0;
}

// The chunks up to BODY, read from `in` (which may hold the header alone,
// reading past its end gives none).
template <typename ReadAt>
std::optional<IlbmChunks> ReadIlbmChunks(ReadAt readAt) {
  std::uint8_t head[12] = {};
  if (!readAt(0, head, sizeof head) || !IsIlbmForm(head)) return std::nullopt;
  IlbmChunks chunks;
  std::size_t at = 12;
  for (int i = 0; i < kMostChunks; ++i) {
    std::uint8_t chunk[8] = {};
    if (!readAt(at, chunk, sizeof chunk)) return std::nullopt;
    const std::size_t size = Be32(chunk + 4), data = at + 8;
    if (std::memcmp(chunk, "BMHD", 4) == 0) {
      std::uint8_t h[kBitmapHeaderBytes] = {};
      if (size < kBitmapHeaderBytes || !readAt(data, h, sizeof h)) return std::nullopt;
      chunks.width = Be16(h);
      chunks.height = Be16(h + 2);
      chunks.planes = h[8];
      chunks.masking = h[9];
      chunks.compression = h[10];
      chunks.haveHeader = true;
    } else if (std::memcmp(chunk, "CAMG", 4) == 0) {
      std::uint8_t mode[4] = {};
      if (size < 4 || !readAt(data, mode, sizeof mode)) return std::nullopt;
      chunks.mode = Be32(mode);
    } else if (std::memcmp(chunk, "CMAP", 4) == 0) {
      chunks.mapAt = data;
      chunks.mapBytes = size;
    } else if (std::memcmp(chunk, "BODY", 4) == 0) {
      chunks.bodyAt = data;
      chunks.bodyBytes = size;
      return chunks;
    }
    // Chunks are padded to an even length.
    at = data + size + (size & 1);
  }
  return std::nullopt;
}

bool HoldsAndModifies(const IlbmChunks& chunks) {
  return chunks.haveHeader && (chunks.mode & kHoldAndModify) && (chunks.planes == 6 || chunks.planes == 8);
}

// The body's plane lines, `wanted` bytes, unpacked from their byte runs when
// the header says so; a body cut short leaves the rest 0.
std::vector<std::uint8_t> IlbmPlaneLines(const std::uint8_t* body, std::size_t size, bool runs, std::size_t wanted) {
  std::vector<std::uint8_t> lines;
  lines.reserve(wanted);
  if (!runs) {
    lines.assign(body, body + std::min(size, wanted));
  } else {
    for (std::size_t at = 0; at < size && lines.size() < wanted;) {
      const auto count = static_cast<std::int8_t>(body[at++]);
      if (count >= 0) {
        const std::size_t n = std::min<std::size_t>({std::size_t(count) + 1, size - at, wanted - lines.size()});
        lines.insert(lines.end(), body + at, body + at + n);
        at += std::size_t(count) + 1;
      } else if (count != -128 && at < size) {
        const std::size_t n = std::min<std::size_t>(std::size_t(1 - count), wanted - lines.size());
        lines.insert(lines.end(), n, body[at++]);
      }
    }
  }
  lines.resize(wanted, 0);
  return lines;
}

}  // namespace

bool IlbmHoldsAndModifies(HeaderBytes& in) {
  const std::optional<IlbmChunks> chunks = ReadIlbmChunks([&in](std::size_t at, std::uint8_t* out, std::size_t n) {
    base::ByteReader r = in.At(at, n);
    return r.Read(out, n);
  });
  return chunks && HoldsAndModifies(*chunks);
}

HamRead ReadHamIlbm(const std::vector<std::uint8_t>& input, FIBITMAP** picture) {
  *picture = nullptr;
  const std::optional<IlbmChunks> chunks =
      ReadIlbmChunks([&input](std::size_t at, std::uint8_t* out, std::size_t n) {
        if (at > input.size() || input.size() - at < n) return false;
        std::memcpy(out, input.data() + at, n);
        return true;
      });
  if (!chunks || !HoldsAndModifies(*chunks)) return HamRead::kNotThisKind;
  const IlbmChunks& c = *chunks;
  if (c.width == 0 || c.height == 0 || c.mapBytes < 3 || c.mapAt + c.mapBytes > input.size()) {
    return HamRead::kDamaged;
  }
  const std::size_t lineBytes = (std::size_t{c.width} + 15) / 16 * 2;
  const std::size_t storedPlanes = c.planes + (c.masking == kMaskPlane ? 1 : 0);
  const std::size_t rowBytes = lineBytes * storedPlanes;
  const std::size_t bodyBytes = std::min(c.bodyBytes, input.size() - std::min(c.bodyAt, input.size()));
  // A byte run stands for 128 bytes at most: more rows than that is no
  // such file.
  if (c.height > (bodyBytes / 2 + 1) * 128 / rowBytes + 1) return HamRead::kDamaged;
  const std::vector<std::uint8_t> lines =
      IlbmPlaneLines(input.data() + std::min(c.bodyAt, input.size()), bodyBytes, c.compression == kByteRun,
                     rowBytes * c.height);

  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(c.width), static_cast<int>(c.height), 24);
  if (!dib) return HamRead::kNoMemory;
  const std::uint8_t* map = input.data() + c.mapAt;
  const std::size_t entries = c.mapBytes / 3;
  // The low bits carry an index or a channel's new top bits, the two high
  // bits say which; the channel keeps its low bits from the pixel before.
  const unsigned valueBits = c.planes - 2, valueMask = (1u << valueBits) - 1;
  const unsigned keptMask = (1u << (8 - valueBits)) - 1;
  for (std::size_t y = 0; y < c.height; ++y) {
    const std::uint8_t* row = lines.data() + y * rowBytes;
    BYTE* out = FreeImage_GetScanLine(dib, static_cast<int>(c.height - 1 - y));
    // Each row starts from the background colour, the map's first entry.
    unsigned r = map[0], g = map[1], b = map[2];
    for (std::size_t x = 0; x < c.width; ++x, out += 3) {
      unsigned code = 0;
      for (unsigned p = 0; p < c.planes; ++p) code |= ((row[p * lineBytes + x / 8] >> (7 - x % 8)) & 1u) << p;
      const unsigned value = code & valueMask;
      const auto modified = [&](unsigned old) { return (value << (8 - valueBits)) | (old & keptMask); };
      switch (code >> valueBits) {
        case 0:
          if (value < entries) r = map[3 * value], g = map[3 * value + 1], b = map[3 * value + 2];
          else r = g = b = 0;
          break;
        case 1: b = modified(b); break;
        case 2: r = modified(r); break;
        default: g = modified(g); break;
      }
      out[FI_RGBA_RED] = static_cast<BYTE>(r);
      out[FI_RGBA_GREEN] = static_cast<BYTE>(g);
      out[FI_RGBA_BLUE] = static_cast<BYTE>(b);
    }
  }
  *picture = dib;
  return HamRead::kRead;
}

}  // namespace LM
