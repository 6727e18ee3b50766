#pragma once
// The form in which a FreeImage picture is painted: an opaque
// QImage::Format_ARGB32_Premultiplied (the byte order of a 32-bit DIB).
// Pictures with transparency are composed on FreeImage's checkerboard, high
// dynamic range pictures are tone-mapped and CMYK pictures turned into RGB, as
// the picture is meant to look rather than as its bytes lie.

#include <FreeImage.h>

#include <QImage>
#include <QRect>

class QPainter;

namespace LM {

// What becomes of transparent pixels: composed on the checkerboard for the
// screen, or dropped (colour bytes kept) as a device bitmap does.
enum class AlphaHandling { kCheckerboard, kDrop };

// Null QImage when the picture has no pixels or cannot be converted.
QImage ToDisplayImage(FIBITMAP* picture, AlphaHandling alpha = AlphaHandling::kCheckerboard);

// A picture decoded by Qt's readers as the screen shows it: its
// transparent pixels composed on the same checkerboard as ToDisplayImage's
// (cells counted from the bottom row). Pictures without alpha come back as
// they are.
QImage ComposedOnCheckerboard(const QImage& picture);

// Paints the part of a frame of Qt's readers inside `clip` as
// DrawPicturePart does, turned `turns` quarters clockwise on the way (a turn
// still being made on a job thread): `destination` is the turned frame's.
// A transparent frame's sampled pixels are composed on the checkerboard
// cell ComposedOnCheckerboard would give the turned frame, so the cost
// follows the painted area and a large picture's paint composes or turns no
// whole copy. False for a null frame or an empty `destination`.
bool DrawFramePart(QPainter& painter, const QImage& frame, int turns, const QRect& destination,
                   const QRect& clip);

// Whether DrawPicturePart reads this picture as it is: standard bitmaps of 8
// bits with a palette, 24 and 32 bits (not CMYK), transparent ones too.
bool DrawnAsItIs(FIBITMAP* picture);

// Paints the part of `picture` that shows inside `clip` when the whole
// picture is stretched over `destination` (nearest pixels, at the painter's
// device resolution), straight from the decoded rows: the cost follows the
// painted area, never the picture's, and no display copy of the picture is
// made. Transparent pixels are composed on the checkerboard one by one, to
// the pixels ToDisplayImage gives. False when the picture is not
// DrawnAsItIs or `destination` is empty.
bool DrawPicturePart(QPainter& painter, FIBITMAP* picture, const QRect& destination,
                     const QRect& clip);

// Paints the part of `picture` inside `clip` as DrawPicturePart does, for
// the pictures it does not read as they are (16 bits a sample, float, CMYK,
// 16-bit true colour): the sampled pixels alone are converted to their
// display form. False for a type whose display form depends on the whole
// picture (one scaled by its range) or fewer than 8 bits a pixel.
bool DrawConvertedPart(QPainter& painter, FIBITMAP* picture, const QRect& destination,
                       const QRect& clip);

// One picture's display form, converted on first use and kept until Reset.
class CDisplayImage {
 public:
  const QImage& Get(FIBITMAP* picture);
  // Whether the display form of `picture` is made already.
  bool Holds(FIBITMAP* picture) const { return picture && picture == source_ && !image_.isNull(); }
  // The display form of `picture`, made elsewhere (off the window's thread).
  void Adopt(FIBITMAP* picture, QImage image);
  // Must be called whenever the picture behind the cache changes.
  void Reset();

 private:
  FIBITMAP* source_ = nullptr;
  QImage image_;
};

}  // namespace LM
