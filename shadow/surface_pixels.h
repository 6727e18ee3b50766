#pragma once
// Pixel work shared by the edge library's surfaces: size limits, the alpha
// repair, premultiplying, mask recolouring, colour-keyed copies and the final
// copy or blend onto a destination.
//
// The alpha repair: GDI left the alpha byte of every pixel it drew at 0, so
// the original marked all pixels before drawing and afterwards made the drawn
// ones opaque and the rest transparent. QPainter writes coverage into the
// alpha byte itself, so starting from a transparent surface already yields a
// premultiplied picture of exactly what was drawn; nothing is left to sort
// afterwards. Only the marking survives, as BeginRepair.

#include <QImage>
#include <QPoint>
#include <QRect>

#include "shadow/gdi_adapter.h"

namespace LM::edge {

// Largest side and area of any surface or decoded picture (256 MiB of
// pixels). Sizes come from files and windows, so they are checked before
// anything is allocated.
constexpr int kMaxSurfaceSide = 32767;
constexpr long long kMaxSurfacePixels = 1LL << 26;
bool IsAcceptableSurfaceSize(long long width, long long height);

// The picture a device context paints on, or null (a widget, a printer).
QImage* PictureOf(HDC dc);

// Makes every pixel of the context's picture transparent before a drawing.
void BeginRepair(HDC dc);

// Premultiplies straight 32-bit pixels in place the way the system did:
// alpha 0 clears the pixel, 1 to 254 scales each colour by alpha >> 8,
// 255 leaves it alone.
void PremultiplyPixels(std::uint32_t* pixels, size_t count);

// Every pixel of the top-left width × height that is not magenta becomes
// the opaque colour; the mask picture itself is changed.
void RecolourMask(QImage& mask, int width, int height, COLORREF colour);

// Copies the source's area onto the painter at `at`, leaving out the pixels
// whose colour (alpha ignored) is the key; the others replace what is there.
void DrawColourKeyed(QPainter& painter, QPoint at, const QImage& source, QRect area,
                     COLORREF key);

// The alpha repair around a plain copy: the context's picture becomes
// transparent, then the source's top-left width × height lands at (0, 0) as
// it is. A source without a picture copies nothing.
void RenderCopy(HDC dc, HDC source, int width, int height);

// Reads width × height of the context's picture from (x, y) in logical
// coordinates; pixels outside it, or a context without a picture, give
// transparent pixels.
QImage ReadPixels(HDC dc, int x, int y, int width, int height);

// The last step of every placed drawing: alpha < 0 copies the surface's
// top-left width × height onto the destination at (x, y) as it is; otherwise
// it is blended over with per-pixel alpha, faded by the low byte of alpha.
void CopyOrBlend(HDC destination, int x, int y, const QImage& surface, int width, int height,
                 int alpha);

}  // namespace LM::edge
