#include "render/display_image.h"

#include <cstring>
#include <memory>

#include "render/free_image_handles.h"

namespace LM {
namespace {

using OwnedBitmap = FreeImageBitmap;

// FreeImage holds separated CMYK as C, M, Y, K bytes (ink amounts, not inverted).
QImage FromCmyk(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib);
  const unsigned height = FreeImage_GetHeight(dib);
  QImage out(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* src = FreeImage_GetScanLine(dib, height - 1 - y);
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
    for (unsigned x = 0; x < width; ++x, src += 4) {
      const unsigned white = 255u - src[3];
      dst[x] = qRgb(static_cast<int>((255u - src[0]) * white / 255u),
                    static_cast<int>((255u - src[1]) * white / 255u),
                    static_cast<int>((255u - src[2]) * white / 255u));
    }
  }
  return out;
}

// 24- or 32-bit FreeImage rows (bottom-up, B G R order) into an opaque QImage.
QImage FromTrueColour(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib);
  const unsigned height = FreeImage_GetHeight(dib);
  const unsigned step = FreeImage_GetBPP(dib) / 8;
  QImage out(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  // A 32-bit pixel in memory is already a QRgb here; only its alpha goes.
  constexpr bool kSameWordLayout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && FI_RGBA_BLUE == 0 &&
                                   FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* src = FreeImage_GetScanLine(dib, height - 1 - y);
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
    if (kSameWordLayout && step == 4) {
      std::memcpy(dst, src, std::size_t{width} * 4);
      for (unsigned x = 0; x < width; ++x) dst[x] |= 0xFF000000u;
      continue;
    }
    for (unsigned x = 0; x < width; ++x, src += step) {
      dst[x] = qRgb(src[FI_RGBA_RED], src[FI_RGBA_GREEN], src[FI_RGBA_BLUE]);
    }
  }
  return out;
}

// 24- and 32-bit pictures whose pixels all show opaque are read as they are,
// without a working copy of the whole picture.
bool ReadableAsItIs(FIBITMAP* dib, AlphaHandling alpha) {
  if (FreeImage_GetImageType(dib) != FIT_BITMAP) return false;
  const unsigned bpp = FreeImage_GetBPP(dib);
  if (bpp == 24) return true;
  return bpp == 32 && !(alpha == AlphaHandling::kCheckerboard && FreeImage_IsTransparent(dib));
}

// Reduces any picture to a standard 24- or 32-bit bitmap whose pixels are all
// to be shown opaque.
OwnedBitmap ToOpaqueTrueColour(FIBITMAP* dib, AlphaHandling alpha) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
      if (alpha == AlphaHandling::kCheckerboard && FreeImage_IsTransparent(dib) &&
          (FreeImage_GetBPP(dib) == 8 || FreeImage_GetBPP(dib) == 32)) {
        // No file background, no application background, no background picture:
        // FreeImage composes on its checkerboard.
        if (OwnedBitmap composed{FreeImage_Composite(dib, FALSE, nullptr, nullptr)}) return composed;
      }
      if (FreeImage_GetBPP(dib) == 24 || FreeImage_GetBPP(dib) == 32) {
        return OwnedBitmap{FreeImage_Clone(dib)};
      }
      return OwnedBitmap{FreeImage_ConvertTo24Bits(dib)};
    case FIT_RGBF:
    case FIT_RGBAF:
      return OwnedBitmap{FreeImage_ToneMapping(dib, FITMO_DRAGO03, 0, 0)};
    case FIT_RGB16:
      return OwnedBitmap{FreeImage_ConvertTo24Bits(dib)};
    case FIT_RGBA16: {
      OwnedBitmap wide{FreeImage_ConvertTo32Bits(dib)};
      if (!wide) return nullptr;
      if (alpha == AlphaHandling::kDrop) return wide;
      FreeImage_SetTransparent(wide.get(), TRUE);
      if (OwnedBitmap composed{FreeImage_Composite(wide.get(), FALSE, nullptr, nullptr)}) return composed;
      return wide;
    }
    case FIT_UINT16: {
      OwnedBitmap grey{FreeImage_ConvertTo8Bits(dib)};
      return grey ? OwnedBitmap{FreeImage_ConvertTo24Bits(grey.get())} : nullptr;
    }
    default: {
      OwnedBitmap standard{FreeImage_ConvertToStandardType(dib, TRUE)};
      return standard ? OwnedBitmap{FreeImage_ConvertTo24Bits(standard.get())} : nullptr;
    }
  }
}

}  // namespace

QImage ToDisplayImage(FIBITMAP* picture, AlphaHandling alpha) {
  if (!picture || !FreeImage_HasPixels(picture) || FreeImage_GetWidth(picture) == 0 ||
      FreeImage_GetHeight(picture) == 0) {
    return QImage();
  }
  if (FreeImage_GetImageType(picture) == FIT_BITMAP && FreeImage_GetBPP(picture) == 32 &&
      FreeImage_GetColorType(picture) == FIC_CMYK) {
    return FromCmyk(picture);
  }
  if (ReadableAsItIs(picture, alpha)) return FromTrueColour(picture);
  OwnedBitmap shown = ToOpaqueTrueColour(picture, alpha);
  if (!shown) return QImage();
  return FromTrueColour(shown.get());
}

const QImage& CDisplayImage::Get(FIBITMAP* picture) {
  if (picture != source_ || image_.isNull()) {
    source_ = picture;
    image_ = ToDisplayImage(picture);
  }
  return image_;
}

void CDisplayImage::Reset() {
  source_ = nullptr;
  image_ = QImage();
}

}  // namespace LM
