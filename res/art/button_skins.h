#pragma once
// The state-frame families of the toolkit skins: caption buttons, tool-bar
// buttons, buttons on the dark popups over a picture, push buttons, tabs,
// check and radio boxes, fields, and the plain panels and small marks the
// layouts stretch as nine-grid frames. Each returns the drawing of one frame;
// frames follow the toolkit's state index (0 normal, 1 hover, 2 pushed or
// checked, 3 disabled; check and radio boxes add the same four checked).

#include <QColor>

#include "res/art/glyphs.h"
#include "res/art/picture.h"

namespace LM::art {

enum class Tone { Plain, Danger };

FrameDraw CaptionButton(Glyph glyph, Tone tone = Tone::Plain);
FrameDraw ToolButton(Glyph glyph);
FrameDraw OverlayButton(Glyph glyph);
FrameDraw PushButton(bool primary);
FrameDraw TabButton();
FrameDraw CheckBox();
FrameDraw RadioBox();
FrameDraw ComboArrow();
FrameDraw EditFrame();
FrameDraw SliderThumb();

// One-frame pictures.
FrameDraw Panel(const QColor& fill, const QColor& border, double radius);
FrameDraw GlyphMark(Glyph glyph, const QColor& color, double strokePx);
FrameDraw Dot(const QColor& color);
FrameDraw CheckerTile();
FrameDraw GripHandle();

}  // namespace LM::art
