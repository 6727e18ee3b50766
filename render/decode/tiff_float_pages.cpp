#include "render/decode/tiff_float_pages.h"

#include <tiffio.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "render/decode/tiff_stored_planes.h"

namespace LM {

namespace {

constexpr std::uint64_t kMostFloatPagePixels = std::uint64_t{1} << 28;
constexpr int kFloatPhotometricRgb = 2;
constexpr int kFloatSampleFormat = 3;

struct FloatPageSource {
  HeaderBytes* in;
  std::uint64_t size;
  std::uint64_t position;
};

tmsize_t FloatPageRead(thandle_t handle, void* out, tmsize_t count) {
  auto* source = static_cast<FloatPageSource*>(handle);
  if (count <= 0 || source->position >= source->size) return 0;
  base::ByteReader bytes = source->in->At(source->position, static_cast<std::size_t>(count));
  const std::size_t got = bytes.size();
  if (got > 0) std::memcpy(out, bytes.current(), got);
  source->position += got;
  return static_cast<tmsize_t>(got);
}

tmsize_t FloatPageWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t FloatPageSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<FloatPageSource*>(handle);
  const std::uint64_t base = whence == SEEK_CUR ? source->position : whence == SEEK_END ? source->size : 0;
  if (offset > std::numeric_limits<std::uint64_t>::max() - base) return static_cast<toff_t>(-1);
  source->position = base + offset;
  return source->position;
}

int FloatPageClose(thandle_t) { return 0; }
toff_t FloatPageSize(thandle_t handle) { return static_cast<FloatPageSource*>(handle)->size; }
int FloatPageMap(thandle_t, void**, toff_t*) { return 0; }
void FloatPageUnmap(thandle_t, void*, toff_t) {}

struct FloatPageCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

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
  return page.sampleFormat == kFloatSampleFormat && page.bitsPerSample == 64 &&
         page.photometric == kFloatPhotometricRgb && (page.samplesPerPixel == 3 || page.samplesPerPixel == 4);
}

FIBITMAP* DecodeTiffFloatPage(HeaderBytes& in) {
  FloatPageSource source{&in, in.Size(), 0};
  std::unique_ptr<TIFF, FloatPageCloser> tiff(TIFFClientOpen("picture", "rm", &source, FloatPageRead, FloatPageWrite,
                                                             FloatPageSeek, FloatPageClose, FloatPageSize,
                                                             FloatPageMap, FloatPageUnmap));
  if (!tiff) return nullptr;
  const std::optional<TiffStoredLayout> layout = ReadTiffStoredLayout(tiff.get());
  std::uint16_t format = 0, photometric = 0;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  if (!layout || !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) || format != kFloatSampleFormat ||
      photometric != kFloatPhotometricRgb || layout->bitsPerSample != 64 ||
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
