#include "render/decode_helper/pfm_picture_out.h"

#include <FreeImage.h>

#include <string_view>
#include <vector>

#include "platform/win/os/file_replace.h"
#include "render/decode/decoded_pixels_format.h"
#include "render/shared/float_picture.h"

namespace LM {

namespace {

bool Put(int out, const void* bytes, std::size_t size) {
  return win::WriteAllToFile(out, std::string_view(static_cast<const char*>(bytes), size));
}

}  // namespace

int WritePfmPicture(HeaderBytes& in, const PfmLayout& layout, bool headerOnly, int out) {
  DecodedPixelsHeader header;
  header.width = layout.width;
  header.height = layout.height;
  header.headerOnly = headerOnly ? 1 : 0;
  if (!Put(out, &header, sizeof header)) return kDecodeHelperOutputFailed;
  if (headerOnly) return 0;
  std::vector<float> samples(layout.RowSamples());
  std::vector<BYTE> row(std::size_t{layout.width} * 4);
  const bool linearLight = StoresLinearLight(FIF_PFM);
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    // The file was long enough when its header was read: a row missing now
    // was cut away since, and what was written is no picture.
    if (!ReadPfmRow(in, layout, y, samples.data())) return kDecodeHelperNotDecodable;
    FloatSamplesTo32Bits(samples.data(), layout.width, layout.channels, linearLight, row.data());
    if (!Put(out, row.data(), row.size())) return kDecodeHelperOutputFailed;
  }
  return 0;
}

}  // namespace LM
