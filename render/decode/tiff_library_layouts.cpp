#include "render/decode/tiff_library_layouts.h"

namespace LM {

namespace {

constexpr int kLibraryPalettePage = 3;
constexpr int kLibraryInkPage = 5;
constexpr int kLibraryFloatSamples = 3;
constexpr int kLibrarySamplePlanes = 2;

}  // namespace

bool LibraryReadsTiffPage(const TiffPageStorage& page) {
  // A missing tag means its default.
  const int bits = page.bitsPerSample == 0 ? 1 : page.bitsPerSample;
  const int samples = page.samplesPerPixel == 0 ? 1 : page.samplesPerPixel;
  const bool planes = page.planarConfig == kLibrarySamplePlanes;
  // Packed samples: the reader sizes its rows for one sample a pixel,
  // interleaved.
  if (bits < 8 && (samples > 1 || planes)) return false;
  // A palette index is one sample.
  if (page.photometric == kLibraryPalettePage && samples > 1) return false;
  if (page.photometric == kLibraryInkPage &&
      (page.sampleFormat == kLibraryFloatSamples || (planes && samples == 2))) {
    return false;
  }
  return true;
}

}  // namespace LM
