#pragma once
// One annotation shape drawn from (x0, y0) to (x1, y1) with a pen of the
// given width and colour, without antialiasing, so strokes have the hard
// pixel edges the frozen screen has. The clip rectangle is the selection.

#include <memory>

#include "platform/win/win_types.h"

class QPainter;

namespace LM::capture {

class IGraph {
 public:
  virtual ~IGraph() = default;
  virtual void Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width, COLORREF colour,
                    const RECT& clip) = 0;
};

// The shape of a tool mode (2 rectangle, 3 ellipse, 4 arrow, 5 scrawl,
// 6 highlighter); null for any other number.
std::unique_ptr<IGraph> CreateGraph(int tool);

}  // namespace LM::capture
