#pragma once
// Anti-aliased text laid out by the toolkit's DrawText flags: one line
// (DT_SINGLELINE is implied), DT_CENTER/DT_RIGHT and DT_VCENTER/DT_BOTTOM
// place it in the rectangle, DT_END_ELLIPSIS elides it, nothing clips it.

#include <string>

#include <QColor>
#include <QFont>
#include <QRect>

#include "platform/win/win_types.h"

class QPainter;

namespace SOUI {

class SRenderTarget;

enum class TextInk { Outline, Fill };

// The text's extent from the rectangle's top-left corner, one pixel added to
// the measured width and height.
QRect MeasureAntialiasedText(const QFont& font, const std::wstring& text, const QRect& rect);

// Outline: the glyphs' edges stroked 1 px; fill: the glyphs filled.
void PaintAntialiasedText(QPainter* painter, const QFont& font, const std::wstring& text,
                          const QRect& rect, unsigned format, const QColor& color, TextInk ink);

// The toolkit colour as drawn by these controls: its alpha is ignored.
QColor OpaqueTextColor(COLORREF color);

// One line of a static text, the characters [start, start + count) in the
// render target's font: with DT_CALCRECT only measured into rect, else
// painted in the colour (made opaque).
void DrawAntialiasedLine(SRenderTarget* rt, const std::wstring& text, size_t start, size_t count,
                         QRect* rect, UINT format, COLORREF color, TextInk ink);

}  // namespace SOUI
