#include "render/decode/tiff_float_pages.h"

#include <tiffio.h>

#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/picture_file/tiff_client.h"
#include "render/decode/tiff_stored_planes.h"

namespace LM {

namespace {

constexpr std::uint64_t kMostFloatPagePixels = std::uint64_t{1} << 28;
// libtiff's own allocations (a strip's bytes at most): a page of the most
// pixels in four 64-bit samples.
constexpr std::int64_t kMostFloatLibraryAllocation = static_cast<std::int64_t>(kMostFloatPagePixels * 32);

// Sample `s` of pixel `x` of row `y`, from whichever plane holds it.
double StoredDouble(const std::vector<TiffPlane>& planes, const TiffStoredLayout& layout, std::uint32_t x,
                    std::uint32_t y, unsigned s) {
  const bool separate = planes.size() > 1;
  const TiffPlane& plane = planes[separate ? s : 0];
  const std::size_t index = std::size_t{y} * layout.width * (separate ? 1 : layout.samplesPerPixel) +
                            std::size_t{x} * (separate ? 1 : layout.samplesPerPixel) + (separate ? 0 : s);
  double value = 0;
  std::memcpy(&value, plane.data() + index * sizeof(double), sizeof value);
  return value;
}

}  // namespace

bool TiffFloatPageReadHere(const TiffPageStorage& page) {
  return page.sampleFormat == SAMPLEFORMAT_IEEEFP && page.bitsPerSample == 64 &&
         page.photometric == PHOTOMETRIC_RGB && (page.samplesPerPixel == 3 || page.samplesPerPixel == 4);
}

FIBITMAP* DecodeTiffFloatPage(HeaderBytes& in) {
  // Its complaints go to libtiff's handlers, which the render library logs.
  const TiffClient tiff(in, TiffComplaints::kToHandlers, kMostFloatLibraryAllocation);
  if (!tiff) return nullptr;
  const std::optional<TiffStoredLayout> layout = ReadTiffStoredLayout(tiff.get());
  std::uint16_t format = 0, photometric = 0;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  if (!layout || !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) || format != SAMPLEFORMAT_IEEEFP ||
      photometric != PHOTOMETRIC_RGB || layout->bitsPerSample != 64 ||
      (layout->samplesPerPixel != 3 && layout->samplesPerPixel != 4)) {
    return nullptr;
  }
  // The roads hold a picture to their pixel budget before it gets here;
  // this only keeps a caller without one from asking for any amount.
  if (std::uint64_t{layout->width} * layout->height > kMostFloatPagePixels) return nullptr;
  try {
    std::vector<TiffPlane> planes;
    if (!ReadTiffStoredPlanes(tiff.get(), *layout, planes)) return nullptr;
    const unsigned channels = layout->samplesPerPixel;
    FIBITMAP* out = FreeImage_AllocateT(channels == 4 ? FIT_RGBAF : FIT_RGBF, static_cast<int>(layout->width),
                                        static_cast<int>(layout->height));
    if (!out) return nullptr;
    for (std::uint32_t y = 0; y < layout->height; ++y) {
      // FreeImage's rows go bottom up.
      auto* row = reinterpret_cast<float*>(FreeImage_GetScanLine(out, static_cast<int>(layout->height - 1 - y)));
      for (std::uint32_t x = 0; x < layout->width; ++x) {
        for (unsigned s = 0; s < channels; ++s) {
          row[std::size_t{x} * channels + s] = static_cast<float>(StoredDouble(planes, *layout, x, y, s));
        }
      }
    }
    return out;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace LM
