// The window-surface picture readers: BMP headers checked by our own code
// before Qt decodes, PNG through libpng with our size limits.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shadow/bmp_reader.h"
#include "shadow/png_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Check(const LM::edge::DecodedPicture& picture) {
  if (picture.pixels.isNull() || picture.pixels.format() != QImage::Format_ARGB32) {
    __builtin_trap();
  }
}

void Decode(const std::uint8_t* data, std::size_t size) {
  LM::edge::DecodedPicture picture;
  if (LM::edge::IsBmp(data, size) && LM::edge::DecodeBmp(data, size, &picture)) Check(picture);
  picture = {};
  if (LM::edge::IsPng(data, size) && LM::edge::DecodePng(data, size, &picture)) Check(picture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Decode(data, size);
  const std::vector<std::uint8_t> fixed = LM::fuzz::WithPngChecksumsFixed(data, size);
  if (!fixed.empty() && !std::equal(fixed.begin(), fixed.end(), data)) {
    Decode(fixed.data(), fixed.size());
  }
  return 0;
}
