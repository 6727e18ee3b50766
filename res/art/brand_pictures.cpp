/*
 * Draws the suite's mark and the pictures built from it. Each picture is returned as a closure
 * that takes a painter, a target rectangle and either a size or a frame index. MarkContent paints
 * the sun and hills in coordinates relative to a box, so the same shape serves the icon tile, the
 * about banner and the empty page at any size. DrawLogoMark places that shape on a rounded accent
 * tile, and ProgramIcon adds a round badge at the larger sizes.
 */
#include "res/art/brand_pictures.h"

#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "res/art/canvas.h"
#include "res/art/glyphs.h"
#include "res/art/palette.h"

namespace LM::art {
namespace {

// The hills and sun of the mark, in a 1 x 1 unit square.
void MarkContent(QPainter& p, const QRectF& box, const QColor& color) {
  // Maps a point given as fractions of the box to painter coordinates. In a 100 x 100 box at (10,
  // 10), the point (0.68, 0.32) becomes (78, 42), which is the sun's centre.
  const auto at = [&box](double x, double y) {
    return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
  };
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(at(0.68, 0.32), box.width() * 0.11, box.height() * 0.11);
  // One closed outline with two peaks: a tall one at x 0.40 and a small one at 0.68, joined by a
  // dip at 0.58. Both ends sit on the base line at y 0.80.
  QPainterPath hills;
  hills.moveTo(at(0.14, 0.80));
  hills.lineTo(at(0.40, 0.44));
  hills.lineTo(at(0.58, 0.66));
  hills.lineTo(at(0.68, 0.56));
  hills.lineTo(at(0.86, 0.80));
  hills.closeSubpath();
  p.drawPath(hills);
  p.restore();
}

void DrawBadge(QPainter& p, Badge badge, const QRectF& box) {
  if (badge == Badge::None) return;
  // The Settings badge is grey; Update, the only other badge that reaches this line, is green.
  const QColor fill = badge == Badge::Settings ? QColor(84, 92, 104) : QColor(46, 158, 106);
  FillRounded(p, box, box.width() / 2, kSurface);
  // The inner disc is inset by 8% of the width on every side, leaving a surface-coloured rim that
  // parts the badge from the tile beneath it.
  const QRectF inner = box.adjusted(box.width() * 0.08, box.width() * 0.08, -box.width() * 0.08,
                                    -box.width() * 0.08);
  FillRounded(p, inner, inner.width() / 2, fill);
  // The stroke scales with the badge but never drops below one pixel. A 10-pixel inner disc gets
  // 1, and a 40-pixel one gets 4.
  const double stroke = std::max(1.0, inner.width() / 10);
  const QRectF glyph = inner.adjusted(inner.width() * 0.18, inner.width() * 0.18,
                                      -inner.width() * 0.18, -inner.width() * 0.18);
  DrawGlyph(p, badge == Badge::Settings ? Glyph::Settings : Glyph::Download, glyph, kSurface,
            stroke);
}

}  // namespace

void DrawLogoMark(QPainter& p, const QRectF& box) {
  FillRounded(p, box, box.width() * 0.22, kAccent);
  MarkContent(p, box, kSurface);
}

IconDraw ProgramIcon(Badge badge) {
  return [badge](QPainter& p, int size) {
    // Small sizes keep a one-pixel margin and skip the badge's detail.
    const double margin = size <= 16 ? 0.5 : size * 0.06;
    // At size 16 the margin is 0.5 on each side, one pixel in total. At 48 it is 2.88, so the tile
    // is 42.24 wide.
    const QRectF box(margin, margin, size - 2 * margin, size - 2 * margin);
    DrawLogoMark(p, box);
    // The badge fills the lower-right 48% square and overlaps the tile. Below 32 pixels no badge
    // is drawn at all.
    if (size >= 32) DrawBadge(p, badge, QRectF(size * 0.52, size * 0.52, size * 0.48, size * 0.48));
  };
}

FrameDraw LogoPicture() {
  // The one-pixel inset keeps the tile's rounded edge clear of the picture's bounds.
  return [](QPainter& p, const QRectF& rect, int) { DrawLogoMark(p, rect.adjusted(1, 1, -1, -1)); };
}

FrameDraw AboutBanner() {
  return [](QPainter& p, const QRectF& rect, int) {
    FillRounded(p, rect, 0, kAccent);
    // Flat circles in lighter accent, cut off by the banner's edges.
    FillRounded(p, QRectF(rect.right() - 150, rect.top() - 70, 220, 220), 110,
                QColor(255, 255, 255, 22));
    FillRounded(p, QRectF(rect.right() - 70, rect.bottom() - 60, 120, 120), 60,
                QColor(255, 255, 255, 18));
    // A fixed 64-pixel tile, 28 pixels from the left and centred vertically. Its content is drawn
    // in the accent colour, so it reads as cut out of the banner.
    const QRectF mark(rect.left() + 28, rect.center().y() - 32, 64, 64);
    FillRounded(p, mark, 14, kSurface);
    MarkContent(p, mark, kAccent);
  };
}

FrameDraw EmptyPage() {
  return [](QPainter& p, const QRectF& rect, int) {
    const QRectF sheet = rect.adjusted(16, 8, -16, -8);
    FillRounded(p, sheet, 8, kSurface);
    StrokeRounded(p, sheet, 8, kBorder, kStrokeRegular);
    // Here the mark's content is drawn in the soft glyph colour straight on the sheet, with no
    // tile behind it.
    MarkContent(p, sheet.adjusted(14, 8, -14, -4), kGlyphSoft);
    // An "add" badge: the page invites a picture.
    const QRectF badge(sheet.right() - 18, sheet.bottom() - 18, 28, 28);
    FillRounded(p, badge, 14, kAccent);
    DrawGlyph(p, Glyph::Plus, badge.adjusted(5, 5, -5, -5), kSurface, kStrokeRegular);
  };
}

FrameDraw ToolboxPlaceholder() {
  return [](QPainter& p, const QRectF& rect, int) {
    const QRectF tile = rect.adjusted(2, 2, -2, -2);
    FillRounded(p, tile, 6, QColor(228, 228, 228));
    DrawGlyph(p, Glyph::Toolbox, tile.adjusted(6, 6, -6, -6), kGlyphDisabled, kStrokeRegular);
  };
}

// A ring of dots whose bright head moves one step per frame.
FrameDraw DownloadSpinner(int frames) {
  // frames is both the number of dots and the number of frames. Dot i sits at angle 2πi/frames,
  // shifted by -π/2 so dot 0 is at the top; because y grows downward, the order runs clockwise.
  return [frames](QPainter& p, const QRectF& rect, int frame) {
    const QPointF centre = rect.center();
    const double radius = rect.width() * 0.32;
    for (int i = 0; i < frames; ++i) {
      const double angle = 2 * std::numbers::pi * i / frames - std::numbers::pi / 2;
      // behind counts how many steps dot i trails the head; adding frames before the modulo keeps
      // it non-negative when i is past frame. With 8 frames at frame 1, dot 3 is (1 - 3 + 8) % 8 =
      // 6 behind, so its alpha is 1 - 6 * 0.8 / 8 = 0.4.
      const int behind = (frame - i + frames) % frames;
      QColor color = kAccent;
      color.setAlphaF(std::max(0.15, 1.0 - behind * 0.8 / frames));
      const QPointF at = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
      FillRounded(p, QRectF(at - QPointF(2.5, 2.5), QSizeF(5, 5)), 2.5, color);
    }
  };
}

FrameDraw DefaultFace() {
  return [](QPainter& p, const QRectF& rect, int) {
    FillRounded(p, rect, rect.width() / 2, QColor(220, 224, 230));
    p.save();
    // The features are clipped to the face's circle. The shoulders' ellipse is centred at 0.95 of
    // the width from the top, so only its upper part shows, as a bust.
    p.setClipPath([&rect] {
      QPainterPath clip;
      clip.addEllipse(rect);
      return clip;
    }());
    p.setPen(Qt::NoPen);
    p.setBrush(kSurface);
    const double w = rect.width();
    p.drawEllipse(QPointF(rect.center().x(), rect.top() + w * 0.38), w * 0.17, w * 0.17);
    p.drawEllipse(QPointF(rect.center().x(), rect.top() + w * 0.95), w * 0.34, w * 0.3);
    p.restore();
  };
}

FrameDraw UpdateBadge() {
  return [](QPainter& p, const QRectF& rect, int) {
    // A tinted disc with a 6-pixel ring around a solid accent disc. The download glyph sits 8
    // pixels further in.
    FillRounded(p, rect, rect.width() / 2, kAccentTint);
    const QRectF inner = rect.adjusted(6, 6, -6, -6);
    FillRounded(p, inner, inner.width() / 2, kAccent);
    DrawGlyph(p, Glyph::Download, inner.adjusted(8, 8, -8, -8), kSurface, kStrokeRegular);
  };
}

}  // namespace LM::art
