#pragma once
// What the picture tables share beside road_child.h: where a TIFF
// orientation shows each stored pixel.

#include <cstdint>

namespace lumo::test {

// Where a stored pixel is shown under each TIFF orientation: 1 to 4 keep the
// size, 5 to 8 swap it.
inline void ShownAt(int orientation, int sx, int sy, int storedWidth, int storedHeight, int* dx, int* dy) {
  switch (orientation) {
    case 2: *dx = storedWidth - 1 - sx, *dy = sy; break;
    case 3: *dx = storedWidth - 1 - sx, *dy = storedHeight - 1 - sy; break;
    case 4: *dx = sx, *dy = storedHeight - 1 - sy; break;
    case 5: *dx = sy, *dy = sx; break;
    case 6: *dx = storedHeight - 1 - sy, *dy = sx; break;
    case 7: *dx = storedHeight - 1 - sy, *dy = storedWidth - 1 - sx; break;
    case 8: *dx = sy, *dy = storedWidth - 1 - sx; break;
    default: *dx = sx, *dy = sy; break;
  }
}

}  // namespace lumo::test
