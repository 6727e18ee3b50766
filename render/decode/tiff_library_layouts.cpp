#include "render/decode/tiff_library_layouts.h"

#include <tiff.h>

namespace LM {

bool LibraryReadsTiffPage(const TiffPageStorage& page) {
  // A missing tag means its default.
  const int bits = page.bitsPerSample == 0 ? 1 : page.bitsPerSample;
  const int samples = page.samplesPerPixel == 0 ? 1 : page.samplesPerPixel;
  const bool planes = page.planarConfig == PLANARCONFIG_SEPARATE;
  // Packed samples: the reader sizes its rows for one sample a pixel,
  // interleaved.
  if (bits < 8 && (samples > 1 || planes)) return false;
  // A palette index is one sample.
  if (page.photometric == PHOTOMETRIC_PALETTE && samples > 1) return false;
  if (page.photometric == PHOTOMETRIC_SEPARATED &&
      (page.sampleFormat == SAMPLEFORMAT_IEEEFP || (planes && samples == 2))) {
    return false;
  }
  return true;
}

}  // namespace LM
