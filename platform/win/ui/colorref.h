#pragma once
// COLORREF (red in the low byte) to and from Qt colours: the one place the
// byte order is spelled out for Qt.

#include <QColor>

#include "platform/win/win_types.h"

namespace LM::win {

// Opaque; the high byte is not looked at.
inline QColor ColorRefToQColor(COLORREF color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

// For the toolkit's colours, which carry their alpha in the high byte.
inline QColor ColorRefToQColorWithAlpha(COLORREF color) {
  QColor result = ColorRefToQColor(color);
  result.setAlpha(static_cast<int>((color >> 24) & 0xFF));
  return result;
}

// The alpha is dropped.
inline COLORREF QColorToColorRef(const QColor& color) {
  return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()),
             static_cast<BYTE>(color.blue()));
}

}  // namespace LM::win
