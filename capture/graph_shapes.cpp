/*
 * Implements the five annotation shapes on top of two helpers. Outline draws rectangle and ellipse
 * outlines inside a box that is ordered and cut to the clip. Segment draws one straight piece of a
 * stroke, or a single point when both ends meet. Each Draw saves and restores the painter, so the
 * pen, brush, render hint and composition mode it sets never reach the caller's later painting.
 * CreateGraph maps tool numbers 2 to 6 to a new shape that the caller owns.
 */
#include "capture/graph_shapes.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "platform/win/ui/colorref.h"

namespace LM::capture {
namespace {

// Widths below 1 become 1. Round caps and joins let consecutive freehand segments meet without
// gaps.
QPen SolidPen(int width, COLORREF colour) {
  return QPen(win::ColorRefToQColor(colour), std::max(width, 1), Qt::SolidLine, Qt::RoundCap,
              Qt::RoundJoin);
}

// The ordered rectangle of two corners, cut to the clip; right and bottom
// are the last covered pixel plus one, as the outline calls count them.
QRect OrderedAndCut(int x0, int y0, int x1, int y1, const RECT& clip) {
  // The user may drag in any direction, so the corners can come in any order; ordering them first
  // lets each side be compared with the matching clip side.
  int left = std::min(x0, x1), right = std::max(x0, x1);
  int top = std::min(y0, y1), bottom = std::max(y0, y1);
  // The box is only cut when some side passes the clip. For example, corners (10,10) and (50,40)
  // with a clip right of 30 give right 30, so the box covers x 10..29.
  if (left < clip.left || top < clip.top || right > clip.right || bottom > clip.bottom) {
    left = std::max<int>(left, clip.left);
    top = std::max<int>(top, clip.top);
    right = std::min<int>(right, clip.right);
    bottom = std::min<int>(bottom, clip.bottom);
  }
  // QRect's bottom-right corner is inclusive, hence the minus one: a right of 50 becomes QRect
  // right 49.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void Outline(QPainter& dc, bool ellipse, int x0, int y0, int x1, int y1, int width,
             COLORREF colour, const RECT& clip) {
  const QRect box = OrderedAndCut(x0, y0, x1, y1, clip);
  // A box cut to nothing, as when the drag lies wholly outside the clip, draws nothing.
  if (box.right() < box.left() || box.bottom() < box.top()) return;
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, false);
  dc.setPen(SolidPen(width, colour));
  dc.setBrush(Qt::NoBrush);
  // Outline rectangle calls span one pixel less than the box.
  const QRect path(box.topLeft(), QSize(box.width() - 1, box.height() - 1));
  if (ellipse)
    dc.drawEllipse(path);
  else
    dc.drawRect(path);
  dc.restore();
}

void Segment(QPainter& dc, int x0, int y0, int x1, int y1, int width, COLORREF colour) {
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, false);
  dc.setPen(SolidPen(width, colour));
  if (x0 == x1 && y0 == y1)
    dc.drawPoint(x0, y0);
  else
    dc.drawLine(x0, y0, x1, y1);
  dc.restore();
}

}  // namespace

void GraphRectangle::Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width,
                          COLORREF colour, const RECT& clip) {
  Outline(dc, false, x0, y0, x1, y1, width, colour, clip);
}

void GraphEllipse::Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width,
                        COLORREF colour, const RECT& clip) {
  Outline(dc, true, x0, y0, x1, y1, width, colour, clip);
}

void GraphArrowLine::Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width,
                          COLORREF colour, const RECT& clip) {
  // Only the tip is pulled inside the clip, one coordinate at a time; the start point is used as
  // given.
  x1 = std::min<int>(std::max<int>(x1, clip.left), clip.right);
  y1 = std::min<int>(std::max<int>(y1, clip.top), clip.bottom);
  // A zero-length arrow has no direction for its head, so nothing is drawn.
  if (x0 == x1 && y0 == y1) return;
  // atan only gives angles between minus and plus a right angle, and a vertical line would divide
  // by zero. That case takes a right angle directly, and the sign below supplies the direction
  // atan loses.
  const double theta =
      x0 == x1 ? 1.5707963 : std::atan(static_cast<double>(y1 - y0) / static_cast<double>(x1 - x0));
  const double a = 0.392699075;
  const double length = 11;
  // Pointing right or straight down the head trails back from the tip;
  // pointing left or up the same angles trail forward.
  const double sign = (x0 < x1 || (x0 == x1 && y0 < y1)) ? -1.0 : 1.0;
  // Each head corner lies 11 pixels from the tip, at angle a to either side of the line; the int
  // casts truncate toward zero.
  const QPoint p1(static_cast<int>(x1 + sign * length * std::cos(theta + a)),
                  static_cast<int>(y1 + sign * length * std::sin(theta + a)));
  const QPoint p2(static_cast<int>(x1 + sign * length * std::cos(theta - a)),
                  static_cast<int>(y1 + sign * length * std::sin(theta - a)));
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, false);
  dc.setPen(SolidPen(width, colour));
  dc.drawLine(x0, y0, x1, y1);
  // The brush fills the head in the pen colour, while the shaft stays a plain line.
  dc.setBrush(win::ColorRefToQColor(colour));
  const QPoint head[3] = {QPoint(x1, y1), p1, p2};
  dc.drawPolygon(head, 3);
  dc.restore();
}

void GraphScrawl::Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width,
                       COLORREF colour, const RECT&) {
  Segment(dc, x0, y0, x1, y1, width, colour);
}

void GraphHighlight::Draw(QPainter& dc, int x0, int y0, int x1, int y1, int width,
                          COLORREF colour, const RECT&) {
  dc.save();
  // The mode is set before Segment saves the painter, so it stays in force for the segment and is
  // undone by the restore below.
  dc.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  Segment(dc, x0, y0, x1, y1, width, colour);
  dc.restore();
}

// The numbers are the capture window's tool modes. Any other number gives null, which DrawStroke
// checks for before it draws.
std::unique_ptr<IGraph> CreateGraph(int tool) {
  switch (tool) {
    case 2: return std::make_unique<GraphRectangle>();
    case 3: return std::make_unique<GraphEllipse>();
    case 4: return std::make_unique<GraphArrowLine>();
    case 5: return std::make_unique<GraphScrawl>();
    case 6: return std::make_unique<GraphHighlight>();
    default: return nullptr;
  }
}

}  // namespace LM::capture
