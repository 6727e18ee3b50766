#pragma once
// The 42 zoom levels the view steps through, the level lookup that tells the
// picture which pre-scaled copies to prepare, and the rule that keeps the
// point under the cursor in place while the zoom changes.

#include <array>

#include "platform/win/win_types.h"

namespace LM {

constexpr int kZoomLevelCount = 42;
constexpr int kLowestZoomLevel = 0;
constexpr int kHighestZoomLevel = kZoomLevelCount - 1;

// Each entry is the single-precision rounding of its nominal value, widened:
// the comparisons below were tuned on those values, not on the decimals.
inline constexpr std::array<double, kZoomLevelCount> ZoomLevelTable = {
    0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.5f, 0.6f, 0.7f,
    0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f,
    1.75f, 2.0f, 2.25f, 2.5f, 2.75f, 3.0f, 3.5f, 4.0f, 5.0f, 6.0f, 7.0f,
    8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f};

constexpr double kZoomLookupTolerance = 0.05;
constexpr double kZoomAnimationEndTolerance = static_cast<double>(0.009f);
constexpr double kZoomAnimationDivisor = 20.0;
constexpr double kMinimumZoomStep = 0.01;
constexpr int kActualSizeZoomLevel = 16;

struct ZoomLevelMatch {
  int index = -1;  // -1 when no entry lies within the tolerance
  bool exact = false;
};

// Binary search that stops at the first entry within the tolerance on its
// path, which need not be the nearest one.
ZoomLevelMatch FindZoomLevel(double zoom);

// The level handed to the picture for a zoom: the match when exact, else the
// one above it, so the prepared copy is rather larger than shown. A zoom with
// no match gives 0.
int ZoomLevelForPicture(double zoom);

// First level whose entry is greater than the zoom; -1 when none.
int ZoomLevelAbove(double zoom);
// Last level whose entry is less than the zoom; -1 when none.
int ZoomLevelBelow(double zoom);

// Moves the anchor (the point that must stay under the cursor) to where the
// picture's origin has to go after the zoom changed by the factor k.
void ApplyZoomAnchor(const POINT& origin, POINT* anchor, double k);

}  // namespace LM
