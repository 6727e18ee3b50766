#pragma once
// Draws text, lines, recoloured masks and copies of other contexts through a
// 32-bit surface onto a destination, so that what lands there carries the
// right alpha, and fades the result with a constant alpha.
//
// Call InitDrawPaint, then Create. Every placed drawing starts from the
// surface as it was at the first drawing (a backup made then).

#include <functional>

#include "shadow/edge_export.h"
#include "shadow/gdi_adapter.h"

class CImageDIBManager;

class LUMO_EDGE_API CDrawPaintUtil {
 public:
  CDrawPaintUtil();
  ~CDrawPaintUtil();
  CDrawPaintUtil(const CDrawPaintUtil&) = delete;
  CDrawPaintUtil& operator=(const CDrawPaintUtil&) = delete;

  int InitDrawPaint();
  // Sizes of 0 become 1 (and leave the current rectangle's size alone).
  // 0 without InitDrawPaint or when the surface cannot be made.
  int Create(int width, int height);
  int Resize(int width, int height);
  void Clear();

  int IsValid() const { return valid_; }
  HDC GetDC();
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // Where the last drawing was placed; its size is the surface's.
  RECT GetRect() const { return rect_; }

  // Placed drawings: the surface goes to (x, y) of the destination. alpha < 0
  // copies it as it is, otherwise it is blended with per-pixel alpha and the
  // low byte of alpha as constant alpha.
  int OnDrawText(HDC& destination, HFONT& font, COLORREF colour, int x, int y,
                 const wchar_t* text, int length, int alpha);
  void OnDrawLine(HDC& destination, HPEN& pen, int x1, int y1, int x2, int y2, int alpha);
  void OnDrawPrev(HDC& destination, HBITMAP mask, COLORREF colour, int x, int y, int width,
                  int height, int alpha);
  void OnDrawNext(HDC& destination, HBITMAP mask, COLORREF colour, int x, int y, int width,
                  int height, int alpha);
  void OnDraw(HDC& destination, HDC& source, int x, int y, int width, int height, int alpha);

  // Rendering steps into a context (normally the surface's), at (0, 0).
  // Text is drawn over what the context holds; the others start from a
  // transparent picture.
  void OnRenderText(HDC dc, HFONT& font, COLORREF colour, const wchar_t* text, int length);
  void OnRenderLine(HDC dc, HPEN& pen, int x1, int y1, int x2, int y2);
  // The mask's pixels that are not magenta take the colour (the mask itself
  // changes) and land on the context; magenta stays out.
  void OnRender(HDC dc, HBITMAP mask, COLORREF colour, int width, int height);
  void OnRenderDC(HDC dc, HDC& source, int width, int height);

  // Copies the bitmap's top-left (the stored size) straight onto the
  // destination at (x, y), leaving out the transparent colour. The surface is
  // not drawn and ends fully transparent.
  void OnDrawBitmap(HDC destination, HBITMAP bitmap, COLORREF transparentColour, int x, int y,
                    int unused);

 private:
  enum class Start { kFromBackup, kFromDestination };
  void Place(HDC& destination, int x, int y, int alpha, Start start,
             const std::function<void(HDC surface)>& render);
  void OnDrawMask(HDC& destination, HBITMAP mask, COLORREF colour, int x, int y, int width,
                  int height, int alpha);

  CImageDIBManager* surface_ = nullptr;
  RECT rect_{};
  int valid_ = 0;
  int width_ = 0;
  int height_ = 0;
};
