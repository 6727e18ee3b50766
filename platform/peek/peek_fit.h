#pragma once
// The size a preview of a picture takes within a square of `side` pixels:
// the picture's proportions, never enlarged, and at least one pixel each
// way, so that a picture thinner than its scale (4 x 2000 shown in 256)
// keeps a line of pixels rather than vanishing.

#include <QSize>

namespace LM {

QSize FitWithin(QSize picture, int side);

}  // namespace LM
