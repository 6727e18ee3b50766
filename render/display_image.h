#pragma once
// The form in which a FreeImage picture is painted: an opaque
// QImage::Format_ARGB32_Premultiplied (the byte order of a 32-bit DIB).
// Pictures with transparency are composed on FreeImage's checkerboard, high
// dynamic range pictures are tone-mapped and CMYK pictures turned into RGB, as
// the picture is meant to look rather than as its bytes lie.

#include <FreeImage.h>

#include <QImage>

namespace LM {

// What becomes of transparent pixels: composed on the checkerboard for the
// screen, or dropped (colour bytes kept) as a device bitmap does.
enum class AlphaHandling { kCheckerboard, kDrop };

// Null QImage when the picture has no pixels or cannot be converted.
QImage ToDisplayImage(FIBITMAP* picture, AlphaHandling alpha = AlphaHandling::kCheckerboard);

// One picture's display form, converted on first use and kept until Reset.
class CDisplayImage {
 public:
  const QImage& Get(FIBITMAP* picture);
  // Must be called whenever the picture behind the cache changes.
  void Reset();

 private:
  FIBITMAP* source_ = nullptr;
  QImage image_;
};

}  // namespace LM
