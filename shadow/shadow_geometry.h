#pragma once
// Where the pieces of the shadow go: the nine-grid of the shadow picture over
// a rectangle, the tiling of its edges and centre, and where the shadow sits
// for each way of placing it. Plain functions of rectangles, no window.

#include <string_view>
#include <vector>

#include "platform/win/win_types.h"

namespace LM::edge {

// Pixels by which the shadow reaches past the parent on every side.
constexpr int kShadowMargin = 5;
// Side of the corner squares taken from the shadow picture at natural size.
constexpr int kShadowCorner = 25;
// The tiling mode; any other value stretches the source once.
constexpr int kTileMode = 1;

// One copy from the picture: source and target of equal size (a tile), or of
// different size (a stretch).
struct BlitPiece {
  RECT target;
  RECT source;
};

// A strip along x at (x, y): tiles as wide as the source, the last one cut
// short, each as high as the source.
std::vector<BlitPiece> TileHorizontally(int mode, int x, int y, int width, int height,
                                        const RECT& source);
// The same along y: tiles as high as the source, the last one cut short.
std::vector<BlitPiece> TileVertically(int mode, int x, int y, int width, int height,
                                      const RECT& source);
// Column by column, row by row; the last column and row cut short.
std::vector<BlitPiece> TileBoth(int modeX, int modeY, int x, int y, int width, int height,
                                const RECT& source);

// The whole shadow of width × height from a picture of pictureWidth ×
// pictureHeight, in drawing order: four corners, top, left, bottom and right
// edges, centre. Below 2 × 25 pixels the edges and centre have no room and
// only the (overlapping) corners remain.
std::vector<BlitPiece> LayoutNineGrid(int width, int height, int pictureWidth,
                                      int pictureHeight);

enum class ShadowPlacement {
  // No shadow: the window stays as it is.
  kNone,
  // A translucent, click-through window of its own around the parent.
  kSeparateWindow,
  // Drawn inside the parent's own transparent margin.
  kParentMargin,
};

// Only an X11 screen with a compositor shows a translucent top-level window
// placed where we ask; Wayland does not let a client place windows, and the
// others (offscreen, no compositor) cannot show one.
bool PlatformPlacesTranslucentWindows(std::string_view platformName, bool compositorActive);
ShadowPlacement ChooseShadowPlacement(bool platformPlacesWindows, bool parentHasTransparentMargin);

// The shadow window around a parent whose window rectangle is parentFrame
// (screen coordinates): the parent grown by the margin on every side.
RECT SeparateShadowRect(const RECT& parentFrame, int margin);
// In the margin placement the shadow covers the parent's whole client area
// (parent coordinates); the parent keeps its content off the outer margin.
RECT MarginShadowRect(int parentWidth, int parentHeight);

}  // namespace LM::edge
