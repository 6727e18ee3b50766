/*
 * Draws text, lines, recoloured masks and copies of other contexts onto a destination by first
 * rendering them into one owned surface. The surface is then copied or blended at the requested
 * spot. Place carries every drawing: it moves the stored rectangle to the new position, and on its
 * first call backs the surface up; on later calls it restores that backup. For text it then fills
 * the surface with the destination's pixels, runs the render step, and hands the surface's picture
 * to CopyOrBlend. The rectangle's size comes from Create and Resize. InitDrawPaint has to come
 * first, because Create refuses without a surface.
 */
#include "shadow/draw_paint_util.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "platform/win/ui/colorref.h"
#include "shadow/image_dib_manager.h"
#include "shadow/surface_pixels.h"

using LM::edge::BeginRepair;
using LM::edge::PictureOf;

namespace {

// The colour key for masks: pixels of exactly this colour are left out by DrawColourKeyed.
constexpr COLORREF kMaskKey = RGB(255, 0, 255);

}  // namespace

CDrawPaintUtil::CDrawPaintUtil() = default;

CDrawPaintUtil::~CDrawPaintUtil() {
  if (surface_) surface_->Clear();
  delete surface_;
}

// Drops any earlier surface, so a second call starts over with an empty one. The object stays not
// valid until Create succeeds.
int CDrawPaintUtil::InitDrawPaint() {
  delete surface_;
  surface_ = new CImageDIBManager();
  valid_ = 0;
  return 1;
}

// A zero side makes a one-pixel side on the surface but leaves that side of rect_ as it was. With
// rect_ {0,0,0,0}, Create(0, 20) gives a 1×20 surface while rect_ stays 0 wide.
int CDrawPaintUtil::Create(int width, int height) {
  if (!surface_) return 0;
  // A surface already made must be cleared, since CImageDIBManager::Create returns 0 while a
  // context exists.
  if (valid_) surface_->Clear();
  if (width != 0) rect_.right = rect_.left + width;
  if (height != 0) rect_.bottom = rect_.top + height;
  width_ = width != 0 ? width : 1;
  height_ = height != 0 ? height : 1;
  // The original reported success whatever the surface gave; a surface that
  // could not be made is a failure here.
  valid_ = surface_->Create(nullptr, width_, height_) ? 1 : 0;
  return valid_;
}

// Zero sizes are not mapped to 1 here; the surface's own size check decides. On failure the
// surface, rect_ and the stored sizes all keep their old values. On success the surface drops its
// backup, so the next placed drawing takes a fresh one.
int CDrawPaintUtil::Resize(int width, int height) {
  if (!valid_ || !surface_) return 0;
  if (!surface_->Resize(width, height, nullptr)) return 0;
  rect_.right = rect_.left + width;
  rect_.bottom = rect_.top + height;
  width_ = width;
  height_ = height;
  return 1;
}

void CDrawPaintUtil::Clear() {
  if (valid_ && surface_) surface_->Clear();
}

HDC CDrawPaintUtil::GetDC() { return surface_ ? surface_->GetSafeHdc() : nullptr; }

// Only the position of rect_ changes; its size is kept. With rect_ {0,0,40,16}, placing at (10, 5)
// gives {10,5,50,21}, and the surface's 40×16 area lands at (10, 5) of the destination.
void CDrawPaintUtil::Place(HDC& destination, int x, int y, int alpha, Start start,
                           const std::function<void(HDC surface)>& render) {
  const int w = rect_.right - rect_.left;
  const int h = rect_.bottom - rect_.top;
  rect_ = RECT{x, y, x + w, y + h};
  HDC surface = GetDC();
  if (!surface) return;
  // The first placed drawing stores the surface's pixels as the backup. Each later one restores
  // them, so nothing left by the previous drawing shows through.
  if (surface_->IsBackup()) {
    surface_->Restore();
  } else {
    surface_->Backup();
  }
  // Source composition copies the destination's pixels with their alpha instead of blending them
  // onto the restored surface, so text lands on exactly what lies under it.
  if (start == Start::kFromDestination) {
    const QImage under = LM::edge::ReadPixels(destination, x, y, w, h);
    QPainter& painter = surface->Painter();
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), under);
    painter.restore();
  }
  render(surface);
  // Without a picture behind the surface, nothing reaches the destination.
  if (const QImage* picture = PictureOf(surface)) {
    LM::edge::CopyOrBlend(destination, x, y, *picture, w, h, alpha);
  }
}

// Returns 1 whatever Place managed to draw.
int CDrawPaintUtil::OnDrawText(HDC& destination, HFONT& font, COLORREF colour, int x, int y,
                               const wchar_t* text, int length, int alpha) {
  Place(destination, x, y, alpha, Start::kFromDestination,
        [&](HDC surface) { OnRenderText(surface, font, colour, text, length); });
  return 1;
}

// The surface's top-left is (x1, y1) and the line is drawn relative to it. From (10,10) to (30,14)
// becomes (0,0) to (20,4) on the surface.
void CDrawPaintUtil::OnDrawLine(HDC& destination, HPEN& pen, int x1, int y1, int x2, int y2,
                                int alpha) {
  Place(destination, x1, y1, alpha, Start::kFromBackup,
        [&](HDC surface) { OnRenderLine(surface, pen, x1, y1, x2, y2); });
}

void CDrawPaintUtil::OnDrawMask(HDC& destination, HBITMAP mask, COLORREF colour, int x, int y,
                                int width, int height, int alpha) {
  Place(destination, x, y, alpha, Start::kFromBackup,
        [&](HDC surface) { OnRender(surface, mask, colour, width, height); });
}

// Both this and OnDrawNext forward unchanged to OnDrawMask.
void CDrawPaintUtil::OnDrawPrev(HDC& destination, HBITMAP mask, COLORREF colour, int x, int y,
                                int width, int height, int alpha) {
  OnDrawMask(destination, std::move(mask), colour, x, y, width, height, alpha);
}

void CDrawPaintUtil::OnDrawNext(HDC& destination, HBITMAP mask, COLORREF colour, int x, int y,
                                int width, int height, int alpha) {
  OnDrawMask(destination, std::move(mask), colour, x, y, width, height, alpha);
}

// width and height bound what RenderCopy takes from the source. The area placed on the destination
// still has rect_'s size.
void CDrawPaintUtil::OnDraw(HDC& destination, HDC& source, int x, int y, int width, int height,
                            int alpha) {
  Place(destination, x, y, alpha, Start::kFromBackup,
        [&](HDC surface) { OnRenderDC(surface, source, width, height); });
}

// A context that is null or not valid, a null text or a length of 0 or less draws nothing. length
// counts wchar_t units, not characters. There is no BeginRepair here, so the text goes over what
// Place put into the surface.
void CDrawPaintUtil::OnRenderText(HDC dc, HFONT& font, COLORREF colour, const wchar_t* text,
                                  int length) {
  if (!dc || !dc->IsValid() || !text || length <= 0) return;
  QPainter& painter = dc->Painter();
  painter.save();
  if (font) painter.setFont(*font);
  painter.setPen(LM::win::ColorRefToQColor(colour));
  // Text is placed by the top of its cell, not by its baseline.
  const QFontMetrics metrics(painter.font());
  // With an ascent of 12 the baseline sits at y = 12, which puts the top of the text cell at row
  // 0.
  painter.drawText(QPoint(0, metrics.ascent()),
                   QString::fromWCharArray(text, static_cast<qsizetype>(length)));
  painter.restore();
}

void CDrawPaintUtil::OnRenderLine(HDC dc, HPEN& pen, int x1, int y1, int x2, int y2) {
  if (!dc || !dc->IsValid()) return;
  BeginRepair(dc);
  QPainter& painter = dc->Painter();
  painter.save();
  // GDI lines have hard edges; the picture must hold exactly their pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(pen ? *pen : QPen(QColor(0, 0, 0), 1));
  // Both ends are shifted by (x1, y1), so the line starts at the surface's origin.
  painter.drawLine(0, 0, x2 - x1, y2 - y1);
  painter.restore();
}

void CDrawPaintUtil::OnRender(HDC dc, HBITMAP mask, COLORREF colour, int width, int height) {
  if (!dc || !dc->IsValid()) return;
  // BeginRepair runs before the mask is checked, so a null mask still leaves the context after
  // BeginRepair.
  BeginRepair(dc);
  if (!mask || mask->isNull()) return;
  LM::edge::RecolourMask(*mask, width, height, colour);
  // Only the mask's top-left width × height area is used.
  LM::edge::DrawColourKeyed(dc->Painter(), QPoint(0, 0), *mask, QRect(0, 0, width, height),
                            kMaskKey);
}

void CDrawPaintUtil::OnRenderDC(HDC dc, HDC& source, int width, int height) {
  LM::edge::RenderCopy(dc, source, width, height);
}

// BeginRepair goes to this object's own surface, not the destination. The part of the bitmap taken
// is width_ × height_ from Create or Resize, whatever the bitmap's own size. The last argument is
// ignored.
void CDrawPaintUtil::OnDrawBitmap(HDC destination, HBITMAP bitmap, COLORREF transparentColour,
                                  int x, int y, int /*unused*/) {
  BeginRepair(GetDC());
  if (!bitmap || bitmap->isNull() || !destination || !destination->IsValid()) return;
  LM::edge::DrawColourKeyed(destination->Painter(), QPoint(x, y), *bitmap,
                            QRect(0, 0, width_, height_), transparentColour);
}
