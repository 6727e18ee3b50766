/*
 * Draws file-association icons and the stroke-letter text they use. Letter builds each capital as
 * an open path on a 4 x 6 unit grid. DrawStrokeText scales those paths to a letter height and
 * strokes them side by side, and StrokeTextWidth gives the same width without drawing, so callers
 * can centre text first. FileTypeIcon returns a closure that draws, at any pixel size, a folded
 * page, a picture glyph and a coloured band carrying the family label from LookOf.
 */
#include "res/art/file_type_icons.h"

#include <QPainterPath>

#include "res/art/canvas.h"
#include "res/art/glyphs.h"
#include "res/art/palette.h"

namespace LM::art {
namespace {

// Letters on a 4 x 6 grid; one grid unit between letters.
constexpr double kLetterWidth = 4;
constexpr double kLetterHeight = 6;
constexpr double kLetterGap = 1.4;

// clang-format off
QPainterPath Letter(char c) {
  // A character without a case gives an empty path, which draws nothing but still takes up a
  // letter's width.
  QPainterPath p;
  switch (c) {
    case 'B':
      p.moveTo(0, 6); p.lineTo(0, 0); p.lineTo(2.4, 0);
      p.quadTo(3.8, 0, 3.8, 1.5); p.quadTo(3.8, 3, 2.4, 3); p.lineTo(0, 3);
      p.moveTo(2.4, 3); p.quadTo(4, 3, 4, 4.5); p.quadTo(4, 6, 2.4, 6); p.lineTo(0, 6);
      break;
    case 'D':
      p.moveTo(0, 0); p.lineTo(0, 6); p.lineTo(1.8, 6);
      p.quadTo(4, 6, 4, 3); p.quadTo(4, 0, 1.8, 0); p.closeSubpath();
      break;
    case 'F':
      p.moveTo(4, 0); p.lineTo(0, 0); p.lineTo(0, 6);
      p.moveTo(0, 3); p.lineTo(3, 3);
      break;
    case 'G':
      p.moveTo(4, 1.2); p.quadTo(3.4, 0, 2, 0); p.quadTo(0, 0, 0, 3);
      p.quadTo(0, 6, 2, 6); p.quadTo(4, 6, 4, 3.5); p.lineTo(2.3, 3.5);
      break;
    case 'I':
      p.moveTo(2, 0); p.lineTo(2, 6);
      p.moveTo(0.8, 0); p.lineTo(3.2, 0);
      p.moveTo(0.8, 6); p.lineTo(3.2, 6);
      break;
    case 'J':
      p.moveTo(4, 0); p.lineTo(4, 4.2); p.quadTo(4, 6, 2, 6); p.quadTo(0, 6, 0, 4.2);
      break;
    case 'M':
      p.moveTo(0, 6); p.lineTo(0, 0); p.lineTo(2, 3.6); p.lineTo(4, 0); p.lineTo(4, 6);
      break;
    case 'N':
      p.moveTo(0, 6); p.lineTo(0, 0); p.lineTo(4, 6); p.lineTo(4, 0);
      break;
    case 'P':
      p.moveTo(0, 6); p.lineTo(0, 0); p.lineTo(2.3, 0);
      p.quadTo(4, 0, 4, 1.65); p.quadTo(4, 3.3, 2.3, 3.3); p.lineTo(0, 3.3);
      break;
    case 'S':
      p.moveTo(3.9, 1); p.quadTo(3.4, 0, 2, 0); p.quadTo(0.1, 0, 0.1, 1.5);
      p.quadTo(0.1, 2.7, 2, 3); p.quadTo(4, 3.3, 4, 4.5); p.quadTo(4, 6, 2, 6);
      p.quadTo(0.5, 6, 0, 5);
      break;
    case 'T':
      p.moveTo(0, 0); p.lineTo(4, 0);
      p.moveTo(2, 0); p.lineTo(2, 6);
      break;
    default:
      break;
  }
  return p;
}
// clang-format on

struct FamilyLook {
  const char* label;
  QColor band;
};

// The return after the switch covers values outside the enumerators.
FamilyLook LookOf(FileFamily family) {
  switch (family) {
    case FileFamily::Bmp:
      return {"BMP", QColor(60, 125, 217)};
    case FileFamily::Gif:
      return {"GIF", QColor(142, 92, 194)};
    case FileFamily::Jpg:
      return {"JPG", QColor(232, 116, 59)};
    case FileFamily::Png:
      return {"PNG", QColor(46, 158, 106)};
    case FileFamily::Psd:
      return {"PSD", QColor(31, 111, 139)};
    case FileFamily::Tif:
      return {"TIF", QColor(196, 152, 30)};
    case FileFamily::Common:
      return {"", QColor(138, 143, 152)};
  }
  return {"", QColor(138, 143, 152)};
}

}  // namespace

std::string FamilyLabel(FileFamily family) { return LookOf(family).label; }

double StrokeTextWidth(const std::string& text, double letterHeight) {
  // An empty string returns early, because size() - 1 on an unsigned zero would wrap. Example:
  // "JPG" at letter height 12 gives unit 2 and 2 x (3 x 4 + 2 x 1.4) = 29.6 pixels.
  if (text.empty()) return 0;
  const double unit = letterHeight / kLetterHeight;
  return unit * (text.size() * kLetterWidth + (text.size() - 1) * kLetterGap);
}

double DrawStrokeText(QPainter& p, const std::string& text, QPointF origin, double letterHeight,
                      const QColor& color, double strokePx) {
  const double unit = letterHeight / kLetterHeight;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(origin);
  p.scale(unit, unit);
  // The pen width is divided by the scale, so the drawn stroke stays strokePx pixels wide.
  p.setPen(QPen(color, strokePx / unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  double x = 0;
  for (char c : text) {
    p.drawPath(Letter(c).translated(x, 0));
    x += kLetterWidth + kLetterGap;
  }
  p.restore();
  return StrokeTextWidth(text, letterHeight);
}

IconDraw FileTypeIcon(FileFamily family) {
  return [family](QPainter& p, int size) {
    const FamilyLook look = LookOf(family);
    const double s = size;
    // At 16 pixels and below, the page is wider, the picture glyph is left out, and the band is
    // taller but no wider than the page.
    const bool tiny = size <= 16;
    // The page: the folded corner is cut from the top right.
    const double left = s * (tiny ? 0.12 : 0.16);
    const double right = s * (tiny ? 0.88 : 0.84);
    const double top = s * 0.06;
    const double bottom = s * 0.94;
    const double fold = s * 0.24;
    // Example at 32: left 5.12, right 26.88, top 1.92, bottom 30.08, fold 7.68, and the outline
    // stays at its 1-pixel floor.
    const double line = std::max(1.0, s / 48);
    QPainterPath page;
    page.moveTo(left, top);
    page.lineTo(right - fold, top);
    page.lineTo(right, top + fold);
    page.lineTo(right, bottom);
    page.lineTo(left, bottom);
    page.closeSubpath();
    p.save();
    p.setPen(QPen(kBorderStrong, line, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(kSurface);
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    corner.closeSubpath();
    p.setBrush(QColor(226, 226, 226));
    // The corner triangle is drawn after the page with the same pen, so it sits on top of the
    // page's fill.
    p.drawPath(corner);
    p.restore();

    // The picture on the page.
    const QRectF art(left + s * 0.1, top + fold * 0.9, (right - left) - s * 0.2, s * 0.3);
    if (!tiny)
      DrawGlyph(p, Glyph::Picture,
                QRectF(art.center().x() - art.height() / 2, art.top(), art.height(), art.height()),
                look.band, std::max(1.0, s / 40));

    // The band along the bottom, with the family's label.
    const double bandHeight = tiny ? s * 0.38 : s * 0.3;
    // Above 16 pixels the band overhangs the page by 0.08 of the size on each side; at 32 it is
    // 9.6 high with its top at 17.92.
    const QRectF band(left - (tiny ? 0 : s * 0.08), bottom - bandHeight - s * 0.08,
                      (right - left) + (tiny ? 0 : s * 0.16), bandHeight);
    FillRounded(p, band, s / 24, look.band);
    const std::string label = look.label;
    // Labels appear only from 32 pixels up; from 17 to 31 pixels a named family shows a plain
    // band. At 32 the letters are 4.8 high and "JPG" spans 11.84.
    if (!label.empty() && size >= 32) {
      const double letter = band.height() * 0.5;
      const double width = StrokeTextWidth(label, letter);
      DrawStrokeText(p, label,
                     QPointF(band.center().x() - width / 2, band.center().y() - letter / 2), letter,
                     kSurface, std::max(1.5, s / 30));
    } else if (label.empty() && !tiny) {
      // Any other type: three dots, "and the rest".
      const double dot = band.height() * 0.09;
      // Each dot is a 2 x dot square with corner radius dot, and the three are centred 3.6 dots
      // apart around the band's centre.
      for (int i = -1; i <= 1; ++i)
        FillRounded(
            p, QRectF(band.center() + QPointF(i * dot * 3.6 - dot, -dot), QSizeF(2 * dot, 2 * dot)),
            dot, kSurface);
    }
  };
}

}  // namespace LM::art
