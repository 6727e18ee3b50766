#pragma once
// The GDI handle types the edge library speaks in.
//
// HDC and HBITMAP must be the very types the render library and the viewer
// use, or no caller could hand one picture to both; they come from the render
// library's header (header only: this library does not link the render
// library and builds its own hidden copy of CDeviceContext). The rest exist
// nowhere else yet. All of these belong one layer down, in platform/win/ui,
// once the render library's handle types move there.
//
// HFONT   a font, shared-owned; null means the painter's current font.
// HPEN    a pen, shared-owned; null means a one-pixel black pen.
// HGLOBAL a block of bytes in memory (the pointer to its first byte).

#include <QFont>
#include <QPen>

#include <memory>

#include "platform/win/win_types.h"
#include "platform/win/ui/render_types.h"

using HFONT = std::shared_ptr<QFont>;
using HPEN = std::shared_ptr<QPen>;
using HGLOBAL = void*;

constexpr DWORD BI_RGB = 0;

struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  LONG biWidth = 0;
  LONG biHeight = 0;
  WORD biPlanes = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};

struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
