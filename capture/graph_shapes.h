#pragma once
// The five annotation shapes. None keeps state between strokes.

#include "capture/igraph.h"

namespace LM::capture {

// Outline of the rectangle, cut to the clip rectangle.
class GraphRectangle : public IGraph {
 public:
  void Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width, COLORREF colour,
            const RECT& clip) override;
};

// Outline of the ellipse in the rectangle, cut to the clip rectangle.
class GraphEllipse : public IGraph {
 public:
  void Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width, COLORREF colour,
            const RECT& clip) override;
};

// A line with a filled head at its end; the end is kept inside the clip.
class GraphArrowLine : public IGraph {
 public:
  void Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width, COLORREF colour,
            const RECT& clip) override;
};

// One straight segment of a freehand stroke.
class GraphScrawl : public IGraph {
 public:
  void Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width, COLORREF colour,
            const RECT& clip) override;
};

// A segment whose colour is ANDed into the picture: light areas take the
// colour, dark ones stay dark.
class GraphHighlight : public IGraph {
 public:
  void Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width, COLORREF colour,
            const RECT& clip) override;
};

}  // namespace LM::capture
