/*
 * Splits a shadow picture's drawing into pieces, each pairing a destination rectangle with a
 * source rectangle. The source can be stretched, tiled along one or both axes, or laid out as a
 * nine-grid with fixed corners and tiled edges and centre. Choosing how a shadow is placed depends
 * only on the platform and on the parent window.
 */
#include "shadow/shadow_geometry.h"

#include <algorithm>

namespace LM::edge {
namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT At(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// Stretch gives one piece that maps the whole source onto the whole destination, or no piece when
// either has no area.
std::vector<BlitPiece> Stretch(int x, int y, int width, int height, const RECT& source) {
  if (width <= 0 || height <= 0 || Width(source) <= 0 || Height(source) <= 0) return {};
  return {BlitPiece{At(x, y, width, height), source}};
}

}  // namespace

// Outside tile mode the source is stretched. In tile mode each tile copies the source's top-left
// and the last one is cut short: width 25 over a 10-wide source gives tiles 10, 10 and 5 wide at
// offsets 0, 10 and 20. Each tile is as tall as the source; the height argument is not used.
std::vector<BlitPiece> TileHorizontally(int mode, int x, int y, int width, int height,
                                        const RECT& source) {
  if (mode != kTileMode) return Stretch(x, y, width, height, source);
  const int sw = Width(source);
  const int sh = Height(source);
  std::vector<BlitPiece> pieces;
  if (sw <= 0 || sh <= 0) return pieces;
  for (int offset = 0; offset < width; offset += sw) {
    const int w = std::min(sw, width - offset);
    pieces.push_back({At(x + offset, y, w, sh), At(source.left, source.top, w, sh)});
  }
  return pieces;
}

// Same as TileHorizontally with the axes swapped: tiles are as wide as the source and the width
// argument is not used.
std::vector<BlitPiece> TileVertically(int mode, int x, int y, int width, int height,
                                      const RECT& source) {
  if (mode != kTileMode) return Stretch(x, y, width, height, source);
  const int sw = Width(source);
  const int sh = Height(source);
  std::vector<BlitPiece> pieces;
  if (sw <= 0 || sh <= 0) return pieces;
  for (int offset = 0; offset < height; offset += sh) {
    const int h = std::min(sh, height - offset);
    pieces.push_back({At(x, y + offset, sw, h), At(source.left, source.top, sw, h)});
  }
  return pieces;
}

std::vector<BlitPiece> TileBoth(int modeX, int modeY, int x, int y, int width, int height,
                                const RECT& source) {
  // Tiles only when both modes are kTileMode; one mode alone falls back to a single stretch.
  if (modeX != kTileMode || modeY != kTileMode) return Stretch(x, y, width, height, source);
  const int sw = Width(source);
  const int sh = Height(source);
  std::vector<BlitPiece> pieces;
  if (sw <= 0 || sh <= 0) return pieces;
  // Pieces go column by column: every row of the first column, then the next column.
  for (int dx = 0; dx < width; dx += sw) {
    const int w = std::min(sw, width - dx);
    for (int dy = 0; dy < height; dy += sh) {
      const int h = std::min(sh, height - dy);
      pieces.push_back({At(x + dx, y + dy, w, h), At(source.left, source.top, w, h)});
    }
  }
  return pieces;
}

// The four corners come first, kShadowCorner square and taken from the picture's corners. Then
// come the top, left, bottom and right edges, then the centre, each taken from the picture without
// its corners. For a size of 2c or less in a direction, the edges and centre tiled along it give
// no pieces.
std::vector<BlitPiece> LayoutNineGrid(int width, int height, int pictureWidth,
                                      int pictureHeight) {
  const int c = kShadowCorner;
  const int w = width;
  const int h = height;
  const int pw = pictureWidth;
  const int ph = pictureHeight;
  std::vector<BlitPiece> pieces = {
      {At(0, 0, c, c), At(0, 0, c, c)},
      {At(w - c, 0, c, c), At(pw - c, 0, c, c)},
      {At(0, h - c, c, c), At(0, ph - c, c, c)},
      {At(w - c, h - c, c, c), At(pw - c, ph - c, c, c)},
  };
  auto append = [&pieces](std::vector<BlitPiece> more) {
    pieces.insert(pieces.end(), more.begin(), more.end());
  };
  // If c were 8, w 100 and pw 30, the top edge would cover 84 pixels from a 14-wide source: 6
  // whole tiles.
  append(TileHorizontally(kTileMode, c, 0, w - 2 * c, c, RECT{c, 0, pw - c, c}));
  append(TileVertically(kTileMode, 0, c, c, h - 2 * c, RECT{0, c, c, ph - c}));
  append(TileHorizontally(kTileMode, c, h - c, w - 2 * c, c, RECT{c, ph - c, pw - c, ph}));
  append(TileVertically(kTileMode, w - c, c, c, h - 2 * c, RECT{pw - c, c, pw, ph - c}));
  append(TileBoth(kTileMode, kTileMode, c, c, w - 2 * c, h - 2 * c,
                  RECT{c, c, pw - c, ph - c}));
  return pieces;
}

// True only for the "xcb" platform with a compositor running.
bool PlatformPlacesTranslucentWindows(std::string_view platformName, bool compositorActive) {
  return platformName == "xcb" && compositorActive;
}

ShadowPlacement ChooseShadowPlacement(bool platformPlacesWindows,
                                      bool parentHasTransparentMargin) {
  // A separate window wins when the platform allows one; otherwise the parent's transparent margin
  // is used if it has one; otherwise there is no shadow.
  if (platformPlacesWindows) return ShadowPlacement::kSeparateWindow;
  if (parentHasTransparentMargin) return ShadowPlacement::kParentMargin;
  return ShadowPlacement::kNone;
}

// Grows the frame by margin on each side: {100,100,300,200} with margin 10 gives {90,90,310,210}.
RECT SeparateShadowRect(const RECT& parentFrame, int margin) {
  return RECT{parentFrame.left - margin, parentFrame.top - margin, parentFrame.right + margin,
              parentFrame.bottom + margin};
}

RECT MarginShadowRect(int parentWidth, int parentHeight) {
  // Negative sizes become 0, so the rectangle is never inverted.
  return RECT{0, 0, std::max(parentWidth, 0), std::max(parentHeight, 0)};
}

}  // namespace LM::edge
