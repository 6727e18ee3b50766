#pragma once
// The EXIF orientation tag (0x0112) as turns see it: the eight ways a stored
// picture is turned or mirrored to stand upright and how a quarter turn
// changes them. The tag is read and written in files by the one reader
// below every road (exif_orientation_tag.h).

#include "platform/picture_header/exif_orientation_tag.h"

namespace LM {

// A tag value as "mirror left-right first (or not), then turn clockwise by
// quarterTurns".
struct OrientationSteps {
  int quarterTurns = 0;  // 0 to 3, clockwise
  bool mirror = false;
};
OrientationSteps StepsOfOrientation(int orientation);
int OrientationOfSteps(OrientationSteps steps);
// The tag that shows the stored picture as `orientation` shows it, then
// turned by quarterTurns clockwise (negative: counter-clockwise).
int OrientationAfterTurn(int orientation, int quarterTurns);
// What is left to do to show the stored picture as `orientation` shows it,
// once a decoder has already turned or mirrored it as `applied` does.
int OrientationLeftAfter(int orientation, int applied);

}  // namespace LM
