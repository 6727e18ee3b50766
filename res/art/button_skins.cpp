/*
 * Builds the state-frame drawings of the toolkit's controls as closures that take a painter, the
 * frame's rectangle and a frame index. Most families pick their colours from a four-entry table,
 * indexed either by frame & 3 or by the State that StateOf returns. Check and radio boxes also
 * treat frame >= 4 as checked. Fills and outlines go through FillRounded and StrokeRounded, and
 * glyphs go through DrawGlyph in a centred box. The one-frame pictures at the end ignore the
 * index.
 */
#include "res/art/button_skins.h"

#include <QPainterPath>
#include <array>
#include <cmath>

#include "res/art/canvas.h"
#include "res/art/palette.h"

namespace LM::art {
namespace {

// The glyph's box centred in rect, on whole pixels so 1x lines stay sharp.
QRectF CentredBox(const QRectF& rect, double side) {
  // With a 24-pixel rect at x 0 and a 15-pixel side, the 9-pixel gap halves to 4.5 and floors to
  // 4. The box therefore starts on a pixel edge rather than halfway across one.
  return QRectF(rect.left() + std::floor((rect.width() - side) / 2),
                rect.top() + std::floor((rect.height() - side) / 2), side, side);
}

// The colours of one state. A field that a family does not use is left as a default-constructed
// QColor.
struct Look {
  QColor fill;
  QColor border;
  QColor glyph;
};

// A glyph on a rounded fill, one look per frame (normal, hover, pushed, disabled).
FrameDraw GlyphButton(Glyph glyph, const std::array<Look, 4>& looks) {
  return [glyph, looks](QPainter& p, const QRectF& rect, int frame) {
    // frame & 3 chooses the look, so frame 5 reuses look 1 (hover).
    const Look& look = looks[frame & 3];
    // A fully transparent fill is skipped, so normal and disabled frames draw only the glyph. The
    // fill, when drawn, is inset one pixel on each side.
    if (look.fill.alpha()) FillRounded(p, rect.adjusted(1, 1, -1, -1), kCornerRadius, look.fill);
    DrawGlyph(p, glyph, CentredBox(rect, 20), look.glyph, kStrokeRegular);
  };
}

}  // namespace

FrameDraw CaptionButton(Glyph glyph, Tone tone) {
  return [glyph, tone](QPainter& p, const QRectF& rect, int frame) {
    // Normal and disabled frames keep no fill. Hover and pushed fill the whole rect with square
    // corners, using the danger colours and a surface-coloured glyph for the danger tone.
    const State state = StateOf(frame);
    const bool danger = tone == Tone::Danger;
    QColor fill = Qt::transparent;
    QColor color = kGlyph;
    if (state == State::Hover) {
      fill = danger ? kDanger : kHoverFill;
      color = danger ? kSurface : kGlyphStrong;
    } else if (state == State::Pushed) {
      fill = danger ? kDangerPushed : kPushedFill;
      color = danger ? kSurface : kGlyphStrong;
    } else if (state == State::Disabled) {
      color = kGlyphDisabled;
    }
    if (fill.alpha()) FillRounded(p, rect, 0, fill);
    // The caption glyph uses a 12-pixel box and a thin stroke, smaller than the 20-pixel box of
    // GlyphButton.
    DrawGlyph(p, glyph, CentredBox(rect, 12), color, kStrokeThin);
  };
}

FrameDraw ToolButton(Glyph glyph) {
  // Rows follow normal, hover, pushed and disabled. The border colour is left empty because
  // GlyphButton never strokes an outline.
  return GlyphButton(glyph, {{{Qt::transparent, {}, kGlyph},
                              {kHoverFill, {}, kAccent},
                              {kPushedFill, {}, kAccentPushed},
                              {Qt::transparent, {}, kGlyphDisabled}}});
}

FrameDraw OverlayButton(Glyph glyph) {
  return GlyphButton(glyph, {{{Qt::transparent, {}, kOverlayGlyph},
                              {kOverlayHover, {}, kSurface},
                              {kOverlayPushed, {}, kAccentHover},
                              {Qt::transparent, {}, kOverlayGlyphDisabled}}});
}

FrameDraw PushButton(bool primary) {
  return [primary](QPainter& p, const QRectF& rect, int frame) {
    const State state = StateOf(frame);
    if (primary) {
      // A primary button picks its fill by frame & 3 and draws no border. Its disabled look is the
      // accent at 40% of its alpha.
      const QColor fills[] = {kAccent, kAccentHover, kAccentPushed, Faded(kAccent, 0.4)};
      FillRounded(p, rect, kCornerRadius, fills[frame & 3]);
      return;
    }
    const Look looks[] = {{kSurface, kBorderStrong, {}},
                          {kSurface, kAccent, {}},
                          {QColor(234, 234, 234), kAccentPushed, {}},
                          {kSurfaceAlt, kBorder, {}}};
    // The secondary button indexes this table by the State's numeric value, so the rows must
    // follow State's order from 0 to 3.
    const Look& look = looks[static_cast<int>(state)];
    FillRounded(p, rect, kCornerRadius, look.fill);
    StrokeRounded(p, rect, kCornerRadius, look.border, 1);
  };
}

FrameDraw TabButton() {
  return [](QPainter& p, const QRectF& rect, int frame) {
    const State state = StateOf(frame);
    // The pushed slot is drawn as the selected tab: plain surface fill plus a 2-pixel accent bar
    // along the bottom. Hover shows the same bar in the tint colour.
    const QColor fills[] = {kSurfaceAlt, QColor(236, 236, 236), kSurface, Faded(kSurfaceAlt, 0.5)};
    FillRounded(p, rect, 0, fills[static_cast<int>(state)]);
    if (state == State::Pushed)
      FillRounded(p, QRectF(rect.left(), rect.bottom() - 2, rect.width(), 2), 0, kAccent);
    if (state == State::Hover)
      FillRounded(p, QRectF(rect.left(), rect.bottom() - 2, rect.width(), 2), 0, kAccentTint);
  };
}

FrameDraw CheckBox() {
  return [](QPainter& p, const QRectF& rect, int frame) {
    // Frames 0 to 3 are unchecked and 4 to 7 are checked, so frame 6 is checked and pushed. Any
    // frame from 8 upward also reads as checked, with its state still taken from the low two bits.
    const bool checked = frame >= 4;
    const int state = frame & 3;
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    if (checked) {
      const QColor fills[] = {kAccent, kAccentHover, kAccentPushed, Faded(kAccent, 0.4)};
      FillRounded(p, box, 3, fills[state]);
      // The check glyph gets a further half-pixel inset inside the one-pixel inset box.
      DrawGlyph(p, Glyph::Check, box.adjusted(0.5, 0.5, -0.5, -0.5), kSurface, kStrokeRegular);
      return;
    }
    const Look looks[] = {{kSurface, kBorderStrong, {}},
                          {kSurface, kAccent, {}},
                          {QColor(234, 234, 234), kAccentPushed, {}},
                          {kSurfaceAlt, kBorder, {}}};
    FillRounded(p, box, 3, looks[state].fill);
    StrokeRounded(p, box, 3, looks[state].border, 1);
  };
}

FrameDraw RadioBox() {
  return [](QPainter& p, const QRectF& rect, int frame) {
    const bool checked = frame >= 4;
    const int state = frame & 3;
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    const double radius = box.width() / 2;
    if (checked) {
      const QColor fills[] = {kAccent, kAccentHover, kAccentPushed, Faded(kAccent, 0.4)};
      FillRounded(p, box, radius, fills[state]);
      // For a 16-pixel rect, the box is 14 wide and the inner surface disc is 5 wide, leaving a
      // 4.5-pixel accent ring.
      FillRounded(p, box.adjusted(4.5, 4.5, -4.5, -4.5), radius, kSurface);
      return;
    }
    const Look looks[] = {{kSurface, kBorderStrong, {}},
                          {kSurface, kAccent, {}},
                          {QColor(234, 234, 234), kAccentPushed, {}},
                          {kSurfaceAlt, kBorder, {}}};
    FillRounded(p, box, radius, looks[state].fill);
    StrokeRounded(p, box, radius, looks[state].border, 1);
  };
}

FrameDraw ComboArrow() {
  return [](QPainter& p, const QRectF& rect, int frame) {
    const QColor colors[] = {kGlyph, kAccent, kAccentPushed, kGlyphDisabled};
    p.save();
    p.setPen(StrokePen(colors[frame & 3], kStrokeThin));
    const QPointF c = rect.center();
    // A chevron 8 pixels wide and 4 tall, centred on rect and pointing down.
    const QPointF points[] = {c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)};
    p.drawPolyline(points, 3);
    p.restore();
  };
}

FrameDraw EditFrame() {
  return [](QPainter& p, const QRectF& rect, int frame) {
    // Hover only darkens the border. The third look, index 2, gives the accent border.
    const Look looks[] = {{kSurface, kBorder, {}},
                          {kSurface, kBorderStrong, {}},
                          {kSurface, kAccent, {}},
                          {kSurfaceAlt, kBorder, {}}};
    const Look& look = looks[frame & 3];
    FillRounded(p, rect, 2, look.fill);
    StrokeRounded(p, rect, 2, look.border, 1);
  };
}

FrameDraw SliderThumb() {
  return [](QPainter& p, const QRectF& rect, int frame) {
    // Pushed inverts the thumb to a solid accent fill; the others keep a light fill with a
    // coloured ring.
    const Look looks[] = {{kSurface, kAccent, {}},
                          {QColor(232, 242, 252), kAccentHover, {}},
                          {kAccent, kAccentPushed, {}},
                          {kSurfaceAlt, kBorderStrong, {}}};
    const Look& look = looks[frame & 3];
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    FillRounded(p, box, box.width() / 2, look.fill);
    StrokeRounded(p, box, box.width() / 2, look.border, kStrokeRegular);
  };
}

FrameDraw Panel(const QColor& fill, const QColor& border, double radius) {
  return [fill, border, radius](QPainter& p, const QRectF& rect, int) {
    FillRounded(p, rect, radius, fill);
    // A border with zero alpha skips the outline and leaves a fill-only panel.
    if (border.alpha()) StrokeRounded(p, rect, radius, border, 1);
  };
}

FrameDraw GlyphMark(Glyph glyph, const QColor& color, double strokePx) {
  return [glyph, color, strokePx](QPainter& p, const QRectF& rect, int) {
    DrawGlyph(p, glyph, rect, color, strokePx);
  };
}

FrameDraw Dot(const QColor& color) {
  return [color](QPainter& p, const QRectF& rect, int) {
    FillRounded(p, rect, rect.width() / 2, color);
  };
}

// The light checkerboard behind transparent parts of a picture.
FrameDraw CheckerTile() {
  return [](QPainter& p, const QRectF& rect, int) {
    FillRounded(p, rect, 0, kSurface);
    // Top-left and bottom-right quarters are shaded and the other two stay surface-coloured, so
    // the tile repeats as a checkerboard. half comes from the width alone, so a square rect is
    // assumed.
    const double half = rect.width() / 2;
    const QColor shade(224, 224, 224);
    FillRounded(p, QRectF(rect.topLeft(), QSizeF(half, half)), 0, shade);
    FillRounded(p, QRectF(rect.center(), QSizeF(half, half)), 0, shade);
  };
}

FrameDraw GripHandle() {
  return [](QPainter& p, const QRectF& rect, int) {
    // A fixed 20-pixel box centred in rect. Unlike CentredBox, its position is not floored to
    // whole pixels.
    DrawGlyph(p, Glyph::Grip,
              QRectF(rect.left() + (rect.width() - 20) / 2, rect.top() + (rect.height() - 20) / 2,
                     20, 20),
              Faded(kOverlayGlyph, 0.7), kStrokeRegular);
  };
}

}  // namespace LM::art
