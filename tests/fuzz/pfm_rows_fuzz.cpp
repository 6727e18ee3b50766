// A PFM's header and rows are read by our own reader in the decode helper,
// a row at a time, and every row is mapped to 32 bits as the helper hands
// it on: the sides, the scale and the rows' offsets all come from the file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/pfm_rows.h"
#include "render/shared/float_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LM::MemoryHeaderBytes in(data, size);
  const auto layout = LM::ReadPfmLayout(in);
  if (!layout) return 0;
  if (layout->width == 0 || layout->height == 0 || (layout->channels != 1 && layout->channels != 3)) __builtin_trap();
  // A layout is only given for a raster the file holds whole.
  if (layout->rasterStart + std::uint64_t{layout->height} * layout->RowBytes() > size) __builtin_trap();
  std::vector<float> samples(layout->RowSamples());
  std::vector<std::uint8_t> row(std::size_t{layout->width} * 4);
  for (std::uint32_t y = 0; y < layout->height; ++y) {
    if (!LM::ReadPfmRow(in, *layout, y, samples.data())) __builtin_trap();
    LM::FloatSamplesTo32Bits(samples.data(), layout->width, layout->channels, false, row.data());
  }
  if (LM::ReadPfmRow(in, *layout, layout->height, samples.data())) __builtin_trap();
  return 0;
}
