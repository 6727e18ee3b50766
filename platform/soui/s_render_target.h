#pragma once
// Drawing for windows and skins, over a QPainter that the caller owns.
// Colours are toolkit colours (red in the low byte, alpha in the high byte).
//
// Lines, rectangle and ellipse outlines and paths use the selected pen;
// fills take a colour. A pen of style PS_INSIDEFRAME keeps a rectangle's or
// ellipse's outline inside the given rectangle, as GDI's does; the other
// styles centre the line on the rectangle's edge. Rectangles passed in are
// Qt rectangles (right and bottom inclusive); an outline covers exactly the
// pixels of the rectangle when the pen is an inside frame.

#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include "platform/win/win_types.h"

namespace SOUI {

// Pen styles, with GDI's numbers.
enum PenStyle : int {
  PS_SOLID = 0,
  PS_DASH = 1,
  PS_DOT = 2,
  PS_DASHDOT = 3,
  PS_DASHDOTDOT = 4,
  PS_NULL = 5,
  PS_INSIDEFRAME = 6,
};

struct SPen {
  COLORREF color = 0xFF000000;  // opaque black
  int width = 1;
  int style = PS_SOLID;
};

class SRenderTarget {
 public:
  enum class Expand { Stretch, Tile };

  explicit SRenderTarget(QPainter* painter);
  virtual ~SRenderTarget() = default;
  SRenderTarget(const SRenderTarget&) = delete;
  SRenderTarget& operator=(const SRenderTarget&) = delete;

  // For code that draws like GDI+.
  QPainter* GetPainter() const { return painter_; }

  // Fills.
  void FillSolidRect(const QRect& rect, COLORREF color);
  void FillEllipse(const QRect& rect, COLORREF color);
  void FillRoundRect(const QRect& rect, int radius, COLORREF color);
  void FillPath(const QPainterPath& path, COLORREF color);

  // Pen and outlines.
  SPen SelectPen(const SPen& pen);  // returns the pen it replaces
  const SPen& GetCurrentPen() const { return pen_; }
  void DrawRectangle(const QRect& rect);
  // An inside-frame rectangle of `color` and `width`, whatever pen is selected.
  void DrawRectangle(const QRect& rect, COLORREF color, int width = 1);
  void DrawRoundRect(const QRect& rect, int radius);
  void DrawEllipse(const QRect& rect);
  // A polyline through the points (at least two); as GDI's LineTo, the
  // last point itself is not drawn.
  void DrawLines(const std::vector<QPoint>& points);
  void DrawLine(const QPoint& from, const QPoint& to) { DrawLines({from, to}); }
  void DrawPath(const QPainterPath& path);

  // Pictures. Draws `source` of the image into `dest` with a constant alpha.
  void DrawBitmap(const QRect& dest, const QImage& image, const QRect& source, BYTE alpha = 255,
                  Expand expand = Expand::Stretch, bool smooth = true);
  // Nine-grid: the margins of `source` keep their size, the middle expands.
  void DrawBitmap9Patch(const QRect& dest, const QImage& image, const QRect& source,
                        const QMargins& margins, BYTE alpha = 255,
                        Expand expand = Expand::Stretch);
  // Copies `dest.size()` pixels of `source` from `sourceOrigin` into `dest`
  // of this target, blending with a constant alpha. The source must draw on
  // an image or pixmap, or on a widget that is not painting right now;
  // FALSE otherwise.
  BOOL BitBlt(const QRect& dest, const SRenderTarget& source, const QPoint& sourceOrigin,
              BYTE alpha = 255);
  // The pixels of `rect` (in this target's coordinates) as an image; null
  // when the target's device cannot be read (see BitBlt).
  QImage CopyPixels(const QRect& rect) const;

  // Text.
  void SelectFont(const QFont& font);
  const QFont& GetCurrentFont() const { return font_; }
  void SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return textColor_; }
  // DT_* flags: alignment (left, centre, right; top, vcenter, bottom),
  // single line, word break, end/path/word ellipsis, prefix ("&x" underlines
  // x, "&&" is "&", unless DT_NOPREFIX), tabs, no clipping. With DT_CALCRECT
  // nothing is drawn and `*rect` becomes the text's bounds (its width kept
  // when breaking at words). Returns the height of the text.
  int DrawText(const std::wstring& text, QRect* rect, UINT format);
  void DrawText(const std::wstring& text, const QRect& rect, UINT format);
  // The size of the text on one line per "\n" in the selected font.
  QSize MeasureText(const std::wstring& text) const;
  BOOL GetTextExtent(const std::wstring& text, SIZE* size) const;

  // Clipping: pushes intersect with what is already clipped.
  void PushClipRect(const QRect& rect);
  void PushClipRegion(const QRegion& region);
  void PopClip();
  int GetClipDepth() const { return clipDepth_; }
  // The bounds of the current clip, or of the whole device without one.
  QRect GetClipBox() const;

  static QColor ToQColor(COLORREF color);

 private:
  // Applies the pen; false for PS_NULL or no width.
  bool PreparePen() const;
  // The rectangle the outline path runs on.
  QRectF OutlineRect(const QRect& rect) const;

  QPainter* painter_;
  QFont font_;
  COLORREF textColor_;
  SPen pen_;
  int clipDepth_ = 0;
};

}  // namespace SOUI
