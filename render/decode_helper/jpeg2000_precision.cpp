#include "render/decode_helper/jpeg2000_precision.h"

#include <cstdint>
#include <cstring>

namespace LM {

namespace {

// A JP2 holds its boxes; the code stream is the first "jp2c" among them.
constexpr int kMostBoxes = 64;
// From the stream's start: its marker (FF4F), then the size marker (FF51),
// its length, capabilities and eight 32-bit sides and offsets, then the
// number of components, each three bytes whose first is precision - 1 with
// the sign in its top bit.
constexpr std::uint64_t kComponentCountAt = 40, kComponentsAt = 42;

std::optional<std::uint64_t> CodeStreamStart(HeaderBytes& in) {
  base::ByteReader head = in.At(0, 12);
  if (head.size() >= 4 && head.current()[0] == 0xFF && head.current()[1] == 0x4F) return 0;
  if (head.size() < 12 || std::memcmp(head.current() + 4, "jP  ", 4) != 0) return std::nullopt;
  std::uint64_t at = 0;
  for (int i = 0; i < kMostBoxes && at + 8 <= in.Size(); ++i) {
    base::ByteReader box = in.At(at, 16);
    std::uint64_t length = box.U32BE();
    char type[4] = {};
    box.Read(type, sizeof type);
    std::uint64_t headerBytes = 8;
    if (length == 1) {
      length = std::uint64_t{box.U32BE()} << 32;
      length |= box.U32BE();
      headerBytes = 16;
    }
    if (!box.ok()) return std::nullopt;
    if (std::memcmp(type, "jp2c", 4) == 0) return at + headerBytes;
    if (length < headerBytes) return std::nullopt;  // 0: the last box, and it is no code stream
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned> Jpeg2000Precision(HeaderBytes& in) {
  const std::optional<std::uint64_t> start = CodeStreamStart(in);
  if (!start) return std::nullopt;
  base::ByteReader size = in.At(*start, kComponentsAt);
  if (size.size() < kComponentsAt || size.current()[2] != 0xFF || size.current()[3] != 0x51) return std::nullopt;
  size.Skip(kComponentCountAt);
  const unsigned components = size.U16BE();
  if (!size.ok() || components == 0) return std::nullopt;
  base::ByteReader each = in.At(*start + kComponentsAt, std::size_t{3} * components);
  if (each.size() < std::size_t{3} * components) return std::nullopt;
  unsigned most = 0;
  for (unsigned i = 0; i < components; ++i) {
    const std::uint8_t stated = each.current()[3 * i];
    if (stated & 0x80) return std::nullopt;
    if (stated + 1u > most) most = stated + 1u;
  }
  return most;
}

void StretchToPrecision(FIBITMAP* dib, unsigned bits) {
  if (!dib || !FreeImage_HasPixels(dib) || bits <= 8 || bits >= 16) return;
  unsigned samples = 0;
  switch (FreeImage_GetImageType(dib)) {
    case FIT_UINT16: samples = 1; break;
    case FIT_RGB16: samples = 3; break;
    case FIT_RGBA16: samples = 4; break;
    default: return;
  }
  const std::uint32_t top = (1u << bits) - 1;
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  for (unsigned y = 0; y < height; ++y) {
    auto* sample = reinterpret_cast<WORD*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    for (unsigned i = 0; i < width * samples; ++i) {
      const std::uint32_t stored = sample[i] > top ? top : sample[i];
      sample[i] = static_cast<WORD>((stored * 65535 + top / 2) / top);
    }
  }
}

}  // namespace LM
