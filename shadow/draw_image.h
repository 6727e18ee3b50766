#pragma once
// A PNG or BMP picture held in two 32-bit surfaces, both premultiplied once
// the picture carries alpha. Call InitDrawImage first.

#include <QImage>

#include "shadow/edge_export.h"
#include "shadow/gdi_adapter.h"

class CImageDIBManager;

class LUMO_EDGE_API CDrawImage {
 public:
  CDrawImage();
  ~CDrawImage();
  CDrawImage(const CDrawImage&) = delete;
  CDrawImage& operator=(const CDrawImage&) = delete;

  int InitDrawImage();
  // 1 once the resource was found, whatever decoding gave.
  int LoadResImage(const wchar_t* name, HINSTANCE module, const wchar_t* type);
  // Regular files only. 0 when the file cannot be read or decoded.
  int LoadImageW(const wchar_t* path);
  // The picture's bytes; the format comes from the data.
  int LoadImageW(HGLOBAL memory, DWORD length);

  int PrepareMemDC(int width, int height);
  void ClearImage();
  // Premultiplies both surfaces (when asked) the first time only; 0 when the
  // alpha was already taken in or a surface is missing.
  int EnableAlphaChannel(int premultiply);
  int IsAlphaChannelValid() const { return alphaValid_; }
  // The premultiplied surface's context, or null.
  HDC GetDC();
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

  // The picture over the destination at natural size, faded in by the low
  // byte of alpha.
  void Draw(HDC& destination, int x, int y, int alpha);
  void Draw(HDC destination, int x, int y);
  void OnRenderDC(HDC dc, HDC& source, int width, int height);

  // Turns the picture (not the surfaces) into one colour, keeping its alpha.
  int ModifyColor(int red, int green, int blue);
  // The picture's alpha at the point (rows counted from the top) is not 0.
  int CheckAlpha(POINT point) const;

 private:
  int TakeDecoded(bool hasAlpha);

  int alphaValid_ = 0;
  int width_ = 0;
  int height_ = 0;
  CImageDIBManager* surfaceA_ = nullptr;
  CImageDIBManager* surfaceB_ = nullptr;
  // The decoded picture, straight alpha (QImage::Format_ARGB32).
  QImage picture_;
};
