/*
 * Builds the drawing callbacks for the viewer's popup pictures. Each factory captures its options
 * and returns a lambda that fills a rounded shape and adds a glyph in colours picked by the State.
 * None of them uses the frame index, because every state is its own single-frame picture.
 */
#include "res/art/popup_pictures.h"

#include "res/art/canvas.h"
#include "res/art/glyphs.h"

namespace LM::art {

FrameDraw ArrowButton(Direction direction, State state) {
  return [direction, state](QPainter& p, const QRectF& rect, int) {
    QColor fill = kOverlay;
    QColor glyph = kOverlayGlyph;
    switch (state) {
      case State::Normal:
        break;
      case State::Hover:
        fill = Faded(kAccent, 0.9);
        glyph = kSurface;
        break;
      case State::Pushed:
        fill = kAccentPushed;
        glyph = kSurface;
        break;
      case State::Disabled:
        fill = Faded(kOverlay, 0.45);
        glyph = kOverlayGlyphDisabled;
        break;
    }
    // A 48x48 disc centred in the frame leaves a 12 px margin in the 72x72 arrow frame. Its 10 px
    // inset gives a 28x28 box for the chevron.
    const QRectF disc = QRectF(rect.center() - QPointF(24, 24), QSizeF(48, 48));
    FillRounded(p, disc, 24, fill);
    const Glyph chevron = direction == Direction::Previous ? Glyph::Previous : Glyph::Next;
    DrawGlyph(p, chevron, disc.adjusted(10, 10, -10, -10), glyph, kStrokeBold);
  };
}

FrameDraw CropBarBackground() {
  return [](QPainter& p, const QRectF& rect, int) { FillRounded(p, rect, kPopupRadius, kOverlay); };
}

FrameDraw CropButton(bool confirm, State state) {
  return [confirm, state](QPainter& p, const QRectF& rect, int) {
    QColor fill;
    if (confirm) {
      // Normal, and any state other than Hover or Pushed, falls through to the plain accent.
      fill = state == State::Hover    ? kAccentHover
             : state == State::Pushed ? kAccentPushed
                                      : kAccent;
    } else {
      // Cancel uses translucent white so that the dark bar shows through it; only the alpha
      // changes between states.
      fill = state == State::Hover    ? QColor(255, 255, 255, 56)
             : state == State::Pushed ? QColor(255, 255, 255, 30)
                                      : QColor(255, 255, 255, 40);
    }
    FillRounded(p, rect, 3, fill);
    // The 11x11 glyph box sits 5 px from the left edge and is centred vertically. In a 17 px high
    // button its top lands 3 px down.
    const QRectF box(rect.left() + 5, rect.top() + (rect.height() - 11) / 2, 11, 11);
    DrawGlyph(p, confirm ? Glyph::Check : Glyph::Close, box, kSurface, kStrokeThin);
  };
}

FrameDraw ExitFullScreenButton(State state) {
  return [state](QPainter& p, const QRectF& rect, int) {
    const QRectF pill = rect.adjusted(2, 2, -2, -2);
    // A radius of half the pill height gives fully round ends. A 150x36 frame yields a 146x32 pill
    // with radius 16.
    FillRounded(p, pill, pill.height() / 2,
                state == State::Hover ? QColor(16, 16, 16, 230) : kOverlay);
    const QColor glyph = state == State::Hover ? kAccentHover : kOverlayGlyph;
    DrawGlyph(p, Glyph::ExitFullScreen, QRectF(pill.left() + 12, pill.center().y() - 8, 16, 16),
              glyph, kStrokeRegular);
  };
}

// A dark veil with fine diagonal lines, tiled: the covered part reads as
// "outside" on light and dark pictures alike.
FrameDraw DimmingPattern() {
  return [](QPainter& p, const QRectF& rect, int) {
    FillRounded(p, rect, 0, QColor(0, 0, 0, 120));
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    // One diagonal per tile, from the bottom-left corner to the top-right corner, drawn in faint
    // white over the dark fill.
    p.drawLine(QPointF(rect.left(), rect.bottom()), QPointF(rect.right(), rect.top()));
    p.restore();
  };
}

}  // namespace LM::art
