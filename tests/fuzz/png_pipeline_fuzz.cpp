// PNG pictures read by our own two-thread reader: chunk layout, palette,
// interlacing, the compressed stream and every row filter come from the file.

#include <FreeImage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/decode/png_pipeline_decode.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The viewer checks a picture's declared size against its memory budget
// before it decodes; the reader checks it again itself.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 22;

void Decode(const std::uint8_t* data, std::size_t size) {
  const LM::PngPipelineResult result = LM::DecodePngPipelined(data, size, 0, kMaxPixels);
  if (!result.bitmap) {
    if (result.refusal == LM::PngRefusal::kNone) __builtin_trap();  // a refusal always says why
    return;
  }
  const unsigned bpp = FreeImage_GetBPP(result.bitmap);
  if (result.refusal != LM::PngRefusal::kNone || (bpp != 8 && bpp != 24 && bpp != 32) ||
      FreeImage_GetWidth(result.bitmap) == 0 || FreeImage_GetHeight(result.bitmap) == 0) {
    __builtin_trap();
  }
  FreeImage_Unload(result.bitmap);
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
