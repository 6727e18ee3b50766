// PNG pictures of 16-bit channels are read by our own libpng reader; sizes,
// chunk order, interlacing and the pixel stream all come from the file.

#include <FreeImage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "render/decode/png_narrow_decode.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The viewer checks a picture's declared size against its memory budget
// before it decodes; beyond that the reader is not reached.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 22;

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void Decode(const std::uint8_t* data, std::size_t size) {
  if (size >= 24) {
    const std::uint64_t pixels = std::uint64_t{Be32(data + 16)} * Be32(data + 20);
    if (pixels > kMaxPixels) return;
  }
  std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!stream) return;
  FIBITMAP* dib = LM::DecodePngNarrowed(stream, 0);
  std::fclose(stream);
  if (!dib) return;
  const unsigned bpp = FreeImage_GetBPP(dib);
  if ((bpp != 8 && bpp != 24 && bpp != 32) || FreeImage_GetWidth(dib) == 0 ||
      FreeImage_GetHeight(dib) == 0) {
    __builtin_trap();
  }
  FreeImage_Unload(dib);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Decode(data, size);
  // Once more with the checksums right, so mutations reach past them.
  const std::vector<std::uint8_t> fixed = LM::fuzz::WithPngChecksumsFixed(data, size);
  if (!fixed.empty() && !std::equal(fixed.begin(), fixed.end(), data)) {
    Decode(fixed.data(), fixed.size());
  }
  return 0;
}
