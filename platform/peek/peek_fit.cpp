/*
 * Scales a size into a square of `side`, keeping its proportions; a size already inside comes back
 * unchanged, and an empty size or side gives an invalid QSize.
 */
#include "platform/peek/peek_fit.h"

#include <algorithm>
#include <cstdint>

namespace LM {

QSize FitWithin(QSize picture, int side) {
  if (picture.width() <= 0 || picture.height() <= 0 || side <= 0) return {};
  if (picture.width() <= side && picture.height() <= side) return picture;
  // Widened so that a side times `side` cannot overflow int.
  const std::int64_t width = picture.width(), height = picture.height();
  // The longer side takes `side`; the other its share, rounded.
  std::int64_t fitWidth = side, fitHeight = side;
  if (width >= height) {
    // Rounded to nearest by adding half the divisor: 4000 x 3000 in 256 gives (3000*256 + 2000) /
    // 4000 = 192.
    fitHeight = (height * side + width / 2) / width;
  } else {
    fitWidth = (width * side + height / 2) / height;
  }
  return QSize(static_cast<int>(std::max<std::int64_t>(fitWidth, 1)),
               static_cast<int>(std::max<std::int64_t>(fitHeight, 1)));
}

}  // namespace LM
