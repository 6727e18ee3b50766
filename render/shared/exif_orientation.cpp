#include "render/shared/exif_orientation.h"

#include <array>

namespace LM {

namespace {

// Tag values 1..8 as mirror-then-turn steps.
constexpr OrientationSteps kStepsOf[9] = {
    {0, false}, {0, false}, {0, true}, {2, false}, {2, true},
    {3, true},  {1, false}, {1, true}, {3, false},
};

int ValidOrientation(int value) { return value >= 1 && value <= 8 ? value : kOrientationUpright; }

}  // namespace

OrientationSteps StepsOfOrientation(int orientation) {
  return kStepsOf[ValidOrientation(orientation)];
}

int OrientationOfSteps(OrientationSteps steps) {
  const int turns = ((steps.quarterTurns % 4) + 4) % 4;
  for (int value = 1; value <= 8; ++value) {
    if (kStepsOf[value].quarterTurns == turns && kStepsOf[value].mirror == steps.mirror) {
      return value;
    }
  }
  return kOrientationUpright;
}

int OrientationAfterTurn(int orientation, int quarterTurns) {
  OrientationSteps steps = StepsOfOrientation(orientation);
  steps.quarterTurns += quarterTurns;
  return OrientationOfSteps(steps);
}

namespace {

// A tag value as the 2x2 matrix it moves a pixel's offset from the centre
// by, rows down the screen: x' = m[0] x + m[1] y, y' = m[2] x + m[3] y.
using Matrix = std::array<int, 4>;

Matrix Times(const Matrix& a, const Matrix& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3]};
}

Matrix MatrixOf(int orientation) {
  const OrientationSteps steps = StepsOfOrientation(orientation);
  Matrix m = steps.mirror ? Matrix{-1, 0, 0, 1} : Matrix{1, 0, 0, 1};
  constexpr Matrix kClockwise = {0, -1, 1, 0};
  for (int i = 0; i < steps.quarterTurns; ++i) m = Times(kClockwise, m);
  return m;
}

}  // namespace

int OrientationLeftAfter(int orientation, int applied) {
  // Every tag's matrix is its own transpose's inverse.
  const Matrix done = MatrixOf(applied);
  const Matrix undone = Times(MatrixOf(orientation), {done[0], done[2], done[1], done[3]});
  for (int value = 1; value <= 8; ++value) {
    if (MatrixOf(value) == undone) return value;
  }
  return kOrientationUpright;
}

}  // namespace LM
