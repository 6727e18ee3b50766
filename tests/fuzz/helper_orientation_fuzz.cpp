// The decode helper's look at a file's row order (a Radiance resolution
// line, a TIFF's Orientation tag) before its library reads the bytes: it
// may rewrite two signs and, for a Radiance header its library would not
// read line by line, the header's lines, never the raster after them nor
// the size they declare; it names one of the eight orientations, and a
// picture mended and turned as it says keeps or swaps its sides.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/helper_format_probes.h"
#include "render/decode_helper/helper_orientation.h"
#include "render/decode/tiff_page_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const FREE_IMAGE_FORMAT fif : {FIF_HDR, FIF_TIFF, FIF_PFM}) {
    std::vector<BYTE> input(data, data + size);
    const LM::HelperTurn turn = LM::PrepareUprightDecode(fif, input);
    if (input.size() != size) {
      LM::MemoryHeaderBytes before(data, size), after(input.data(), input.size());
      const auto was = LM::ReadRadianceHeader(before);
      const auto is = LM::ReadRadianceHeader(after);
      if (fif != FIF_HDR || !was || was->libraryReadsLines || !is || input.size() > size ||
          is->width != was->width || is->height != was->height ||
          size - was->rasterStart != input.size() - is->rasterStart) {
        __builtin_trap();
      }
      for (std::size_t i = 0; i < size - was->rasterStart; ++i) {
        if (input[is->rasterStart + i] != data[was->rasterStart + i]) __builtin_trap();
      }
    } else {
      std::size_t changed = 0;
      for (std::size_t i = 0; i < size; ++i) changed += input[i] != data[i] ? 1 : 0;
      if (changed > 2 || (fif != FIF_HDR && changed != 0)) __builtin_trap();
    }
    if (turn.tiffPage.orientation < 1 || turn.tiffPage.orientation > 8) __builtin_trap();

    FIBITMAP* dib = FreeImage_Allocate(3, 2, 32);
    if (!dib) continue;
    if (!LM::MendTiffSamples(dib, turn.tiffPage)) __builtin_trap();
    if (!LM::ApplyHelperTurn(turn, dib)) __builtin_trap();
    const bool swapped = LM::SidesSwapped(turn);
    if (FreeImage_GetWidth(dib) != (swapped ? 2u : 3u) || FreeImage_GetHeight(dib) != (swapped ? 3u : 2u)) {
      __builtin_trap();
    }
    FreeImage_Unload(dib);
  }
  return 0;
}
