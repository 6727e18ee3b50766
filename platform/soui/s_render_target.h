#pragma once
// Drawing for windows and skins, over a QPainter that the caller owns.
// Colours are toolkit colours (red in the low byte, alpha in the high byte).

#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

#include "platform/win/win_types.h"

namespace SOUI {

class SRenderTarget {
 public:
  enum class Expand { Stretch, Tile };

  explicit SRenderTarget(QPainter* painter);
  SRenderTarget(const SRenderTarget&) = delete;
  SRenderTarget& operator=(const SRenderTarget&) = delete;

  // For code that draws like GDI+.
  QPainter* GetPainter() const { return painter_; }

  void FillSolidRect(const QRect& rect, COLORREF color);
  void DrawRectangle(const QRect& rect, COLORREF color, int width = 1);
  // Draws `source` of the image into `dest` with a constant alpha 0-255.
  void DrawBitmap(const QRect& dest, const QImage& image, const QRect& source, BYTE alpha = 255,
                  Expand expand = Expand::Stretch, bool smooth = true);
  // Nine-grid: the margins of `source` keep their size, the middle expands.
  void DrawBitmap9Patch(const QRect& dest, const QImage& image, const QRect& source,
                        const QMargins& margins, BYTE alpha = 255,
                        Expand expand = Expand::Stretch);

  void SelectFont(const QFont& font);
  const QFont& GetCurrentFont() const { return font_; }
  void SetTextColor(COLORREF color);
  // DT_* flags: alignment, single line or word break, end ellipsis.
  void DrawText(const std::wstring& text, const QRect& rect, UINT format);
  QSize MeasureText(const std::wstring& text) const;

  void PushClipRect(const QRect& rect);
  void PopClip();
  QRect GetClipBox() const;

  static QColor ToQColor(COLORREF color);

 private:
  QPainter* painter_;
  QFont font_;
  COLORREF textColor_;
  int clipDepth_ = 0;
};

}  // namespace SOUI
