#include "render/shared/picture_for_format.h"

#include "common/cmyk_picture.h"
#include "common/free_image_handles.h"
#include "render/shared/float_picture.h"
#include "render/shared/float_target.h"

namespace LM {

namespace {

bool Supports(FREE_IMAGE_FORMAT format, unsigned bpp) {
  return FreeImage_FIFSupportsExportBPP(format, static_cast<int>(bpp)) != FALSE;
}

// A JPEG's 32 bits are CMYK and its 8 bits grey, never colour with alpha or
// a palette.
bool StoresAsItIs(FIBITMAP* dib, FREE_IMAGE_FORMAT format) {
  const unsigned bpp = FreeImage_GetBPP(dib);
  if (!Supports(format, bpp)) return false;
  if (format == FIF_JPEG) return bpp == 24 || (bpp == 8 && FreeImage_GetColorType(dib) == FIC_MINISBLACK);
  return true;
}

// Any wider type reduced to a standard bitmap as the screen shows it.
FIBITMAP* StandardBitmap(FIBITMAP* dib) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
      return FloatPictureTo32Bits(dib, false);
    case FIT_RGB16:
      return FreeImage_ConvertTo24Bits(dib);
    case FIT_RGBA16:
      return FreeImage_ConvertTo32Bits(dib);
    default:
      return FreeImage_ConvertToStandardType(dib, TRUE);
  }
}

// The picture as the steps leave it: the caller's until a step makes a new
// one, so a picture the format takes as it is is copied once.
class Steps {
 public:
  explicit Steps(FIBITMAP* source) : source_(source) {}
  FIBITMAP* get() const { return owned_ ? owned_.get() : source_; }
  bool Take(FIBITMAP* made) {
    if (!made) return false;
    owned_.reset(made);
    return true;
  }
  // The picture as a copy of the steps' own, to be changed in place.
  bool Own() { return owned_ || Take(FreeImage_Clone(source_)); }
  FIBITMAP* Result() { return owned_ ? owned_.release() : FreeImage_Clone(source_); }
  // What the steps made, empty when the source went through as it is.
  FreeImageBitmap Made() { return std::move(owned_); }

 private:
  FIBITMAP* source_;
  FreeImageBitmap owned_;
};

bool IsNetpbmKind(FREE_IMAGE_FORMAT format, FREE_IMAGE_FORMAT bitmap, FREE_IMAGE_FORMAT raw) {
  return format == bitmap || format == raw;
}

// A bitmap as netpbm stores one, 1 for black: FreeImage writes a one-bit
// picture's index bits as they are (its palette unread), and reads a PBM's
// back inverted under a black-first palette, so the bits handed to it must
// already be netpbm's.
FIBITMAP* NetpbmBitmap(FIBITMAP* dib) {
  FreeImageBitmap grey;
  if (FreeImage_GetBPP(dib) != 1) {
    grey.reset(FreeImage_ConvertToGreyscale(dib));
    if (!grey) return nullptr;
    dib = grey.get();
  }
  FreeImageBitmap oneBit(FreeImage_GetBPP(dib) == 1 ? FreeImage_Clone(dib) : FreeImage_Threshold(dib, 128));
  if (!oneBit) return nullptr;
  const RGBQUAD* palette = FreeImage_GetPalette(oneBit.get());
  const auto dark = [&](int index) {
    const RGBQUAD& c = palette[index];
    return 299 * c.rgbRed + 587 * c.rgbGreen + 114 * c.rgbBlue < 128 * 1000;
  };
  const bool zeroDark = dark(0), oneDark = dark(1);
  const unsigned width = FreeImage_GetWidth(oneBit.get()), height = FreeImage_GetHeight(oneBit.get());
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(oneBit.get(), static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) {
      const BYTE bit = static_cast<BYTE>(0x80u >> (x % 8));
      const bool black = (row[x / 8] & bit) ? oneDark : zeroDark;
      row[x / 8] = static_cast<BYTE>(black ? row[x / 8] | bit : row[x / 8] & ~bit);
    }
  }
  RGBQUAD* netpbm = FreeImage_GetPalette(oneBit.get());
  netpbm[0] = RGBQUAD{255, 255, 255, 0};
  netpbm[1] = RGBQUAD{0, 0, 0, 0};
  return oneBit.release();
}

// A netpbm file holds the kind its name says, which FreeImage's writer
// takes from the picture's depth alone: a bitmap (PBM), grey (PGM) or
// colour (PPM).
FIBITMAP* NetpbmKindOf(FIBITMAP* dib, FREE_IMAGE_FORMAT format) {
  if (IsNetpbmKind(format, FIF_PBM, FIF_PBMRAW)) return NetpbmBitmap(dib);
  if (IsNetpbmKind(format, FIF_PGM, FIF_PGMRAW)) return FreeImage_ConvertToGreyscale(dib);
  return FreeImage_ConvertTo24Bits(dib);
}

bool IsNetpbmFormat(FREE_IMAGE_FORMAT format) {
  return IsNetpbmKind(format, FIF_PBM, FIF_PBMRAW) || IsNetpbmKind(format, FIF_PGM, FIF_PGMRAW) ||
         IsNetpbmKind(format, FIF_PPM, FIF_PPMRAW);
}

// A type of float samples only: a standard or 16-bit picture goes as floats
// (float_target.h), one of a float type the writer takes as it is.
bool BroughtToFloats(Steps& picture, FREE_IMAGE_FORMAT format) {
  if (FreeImage_GetImageType(picture.get()) == FIT_BITMAP && IsCmykPicture(picture.get()) &&
      !picture.Take(CmykAsRgb(picture.get()))) {
    return false;
  }
  return FreeImage_FIFSupportsExportType(format, FreeImage_GetImageType(picture.get())) ||
         picture.Take(FloatPictureFor(picture.get(), format));
}

bool BroughtToDepth(Steps& picture, FREE_IMAGE_FORMAT format) {
  if (StoresFloatsOnly(format)) return BroughtToFloats(picture, format);
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture.get());
  if (type != FIT_BITMAP && !FreeImage_FIFSupportsExportType(format, type) &&
      !picture.Take(StandardBitmap(picture.get()))) {
    return false;
  }
  if (FreeImage_GetImageType(picture.get()) != FIT_BITMAP) return true;  // a wide type the format stores
  // Ink bytes would be stored as colour (and alpha) or refused.
  if (IsCmykPicture(picture.get()) && !picture.Take(CmykAsRgb(picture.get()))) return false;

  const bool keepsAlpha = format != FIF_JPEG && Supports(format, 32);
  if (FreeImage_IsTransparent(picture.get())) {
    // A GIF holds transparency only as palette entries: a palette picture
    // goes as it is, its transparent entries with it.
    if (format == FIF_GIF && FreeImage_GetBPP(picture.get()) <= 8 &&
        Supports(format, FreeImage_GetBPP(picture.get()))) {
      return true;
    }
    if (FreeImage_GetBPP(picture.get()) != 32 && !picture.Take(FreeImage_ConvertTo32Bits(picture.get()))) {
      return false;
    }
    if (keepsAlpha) return true;
    // Composed on white, as a page or a document would show it, rather than
    // leaving whatever colour the transparent pixels hide.
    RGBQUAD white{255, 255, 255, 0};
    if (!picture.Take(FreeImage_Composite(picture.get(), FALSE, &white, nullptr))) return false;
  }
  if (IsNetpbmFormat(format)) return picture.Take(NetpbmKindOf(picture.get(), format));
  if (StoresAsItIs(picture.get(), format)) return true;
  if (Supports(format, 24)) return picture.Take(FreeImage_ConvertTo24Bits(picture.get()));
  if (Supports(format, 8)) {
    return picture.Take(FreeImage_ConvertTo24Bits(picture.get())) &&
           picture.Take(FreeImage_ColorQuantize(picture.get(), FIQ_NNQUANT));
  }
  if (Supports(format, 32)) return picture.Take(FreeImage_ConvertTo32Bits(picture.get()));
  return false;
}

bool BroughtTo(Steps& picture, FREE_IMAGE_FORMAT format) {
  if (!BroughtToDepth(picture, format)) return false;
  // PFM keeps its bottom row first, as FreeImage keeps its rows, yet
  // FreeImage's writer stores the top row first (its reader reads them back
  // so): the rows go to it upside down, and every other reader sees the
  // picture upright.
  if (format == FIF_PFM) return picture.Own() && FreeImage_FlipVertical(picture.get());
  return true;
}

}  // namespace

FIBITMAP* PictureForFormat(FIBITMAP* picture, FREE_IMAGE_FORMAT format) {
  if (!picture || !FreeImage_HasPixels(picture)) return nullptr;
  Steps steps(picture);
  return BroughtTo(steps, format) ? steps.Result() : nullptr;
}

FormatPicture PictureForFormatOrItself(FIBITMAP* picture, FREE_IMAGE_FORMAT format) {
  if (!picture || !FreeImage_HasPixels(picture)) return {};
  Steps steps(picture);
  if (!BroughtTo(steps, format)) return {};
  return FormatPicture(picture, steps.Made());
}

}  // namespace LM
