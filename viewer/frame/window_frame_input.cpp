/*
 * Turns mouse input on a frameless window's widgets into caption moves, edge and corner resizes,
 * and a caption double click that toggles maximised. An application-wide event filter sends each
 * mouse event of the window's widgets to OnMouse, which keeps one drag state: a press on an edge
 * or on the caption becomes pending, and travel past the start-drag distance hands the drag to the
 * window manager. Where the manager refuses, Follow moves the window itself until the release.
 * Edge cursors use an application override cursor, which is dropped on leave, while disabled and
 * in the destructor.
 */
#include "viewer/frame/window_frame_input.h"

#include <algorithm>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include "platform/win/ui/window_manager_support.h"

namespace LM {
namespace {

// Called only with non-empty edges, since ShowEdgeCursor returns before this on empty ones. Left
// with top, or right with bottom, is the falling diagonal; the other two corners are the rising
// one.
Qt::CursorShape CursorFor(Qt::Edges edges) {
  const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
  const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
  if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
  if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
  if (left || right) return Qt::SizeHorCursor;
  return Qt::SizeVerCursor;
}

}  // namespace

CWindowFrameInput::CWindowFrameInput(QWidget* window, Hooks hooks)
    : window_(window), hooks_(std::move(hooks)) {
  // On the application rather than the window, so presses that the caption's children or edge
  // widgets would take first still pass through here.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

CWindowFrameInput::~CWindowFrameInput() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  // Restores any override cursor still set, so none outlives the filter.
  ShowEdgeCursor({});
}

Qt::Edges CWindowFrameInput::EdgesAt(const QSize& size, const QPoint& point, int border) {
  Qt::Edges edges;
  // A point outside the window has no edges. For a width of 100 and a border of 5, x from 0 to 4
  // is left, 95 to 99 is right, 5 is neither and 100 is outside; a corner point gets both of its
  // edges.
  if (point.x() < 0 || point.y() < 0 || point.x() >= size.width() || point.y() >= size.height())
    return edges;
  if (point.x() < border) edges |= Qt::LeftEdge;
  if (point.x() >= size.width() - border) edges |= Qt::RightEdge;
  if (point.y() < border) edges |= Qt::TopEdge;
  if (point.y() >= size.height() - border) edges |= Qt::BottomEdge;
  return edges;
}

QRect CWindowFrameInput::ResizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                                         const QSize& minimum) {
  int left = start.left(), top = start.top();
  int right = left + start.width(), bottom = top + start.height();
  // Each dragged edge stops where the opposite one would be pushed. Example: left 100, width 900
  // (right 1000), delta.x 800, minimum width w: left = min(900, 1000 - w), so it becomes 1000 - w
  // and the width w.
  if (edges & Qt::LeftEdge) left = std::min(left + delta.x(), right - minimum.width());
  if (edges & Qt::RightEdge) right = std::max(right + delta.x(), left + minimum.width());
  if (edges & Qt::TopEdge) top = std::min(top + delta.y(), bottom - minimum.height());
  if (edges & Qt::BottomEdge) bottom = std::max(bottom + delta.y(), top + minimum.height());
  return QRect(left, top, right - left, bottom - top);
}

bool CWindowFrameInput::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: break;
    case QEvent::Leave:
      if (watched == window_) ShowEdgeCursor({});
      return false;
    default: return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only widgets inside this window count; once the window is destroyed the QPointer is null and
  // nothing is handled.
  if (!widget || !window_ || widget->window() != window_) return false;
  return OnMouse(widget, static_cast<QMouseEvent*>(event));
}

bool CWindowFrameInput::OnMouse(QWidget* widget, QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  // A release that went elsewhere (a widget hidden under the pointer) must
  // not leave the window stuck to it.
  if (drag_ != Drag::kNone && event->type() == QEvent::MouseMove &&
      !(event->buttons() & Qt::LeftButton))
    drag_ = Drag::kNone;
  // A pending press becomes a drag once the Manhattan travel from the press reaches the style's
  // start-drag distance; a move of (2, 1) travels 3 and, with a larger distance, stays a click.
  // Shorter moves are consumed; any other event drops the pending state and is then handled
  // afresh.
  if (drag_ == Drag::kPendingMove || drag_ == Drag::kPendingResize) {
    if (event->type() == QEvent::MouseMove) {
      const int distance = QGuiApplication::styleHints()->startDragDistance();
      if ((global - pressGlobal_).manhattanLength() >= distance) {
        if (drag_ == Drag::kPendingMove) BeginMove(global);
        else BeginResize(global);
      }
      return true;
    }
    // A click, or the first of a double click: nothing moved, and the
    // pointer stayed ours for the second click.
    drag_ = Drag::kNone;
  }
  // While the window follows the pointer itself, every mouse event is consumed.
  if (drag_ != Drag::kNone) {
    // The pointer belongs to the drag until the button comes up.
    if (event->type() == QEvent::MouseMove) Follow(global);
    if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton)
      drag_ = Drag::kNone;
    return true;
  }
  // While disabled, the edge cursor is dropped and events pass on untouched.
  if (hooks_.enabled && !hooks_.enabled()) {
    ShowEdgeCursor({});
    return false;
  }
  // A maximised or full-screen window has no resize edges, so presses there go on to the caption
  // check.
  const Qt::Edges edges = IsMaximised() || window_->isFullScreen()
                              ? Qt::Edges()
                              : EdgesAt(window_->size(), window_->mapFromGlobal(global));
  if (event->type() == QEvent::MouseMove) {
    // The cursor tracks edges only while no button is held.
    if (event->buttons() == Qt::NoButton) ShowEdgeCursor(edges);
    return false;
  }
  if (event->button() != Qt::LeftButton || event->type() == QEvent::MouseButtonRelease)
    return false;
  // Edges are checked before the caption, so a press on the top edge over the caption starts a
  // resize, not a move.
  if (event->type() == QEvent::MouseButtonPress && edges) {
    // As for a move: a manager handed the resize at the press keeps it
    // after a release it never saw, the window following the pointer and
    // the keyboard held until the next click.
    drag_ = Drag::kPendingResize;
    dragEdges_ = edges;
    pressGlobal_ = global;
    startGeometry_ = window_->geometry();
    return true;
  }
  if (!OnCaption(widget)) return false;
  // On a maximised window a single caption press is consumed but starts no move.
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (hooks_.toggleMaximised) hooks_.toggleMaximised();
  } else if (!IsMaximised()) {
    // The move starts once the pointer travels: a manager given the drag at
    // the press would take the pointer, and with it a double click's second
    // press.
    drag_ = Drag::kPendingMove;
    pressGlobal_ = global;
    startGeometry_ = window_->geometry();
  }
  return true;
}

bool CWindowFrameInput::IsMaximised() const {
  return hooks_.maximised ? hooks_.maximised() : window_->isMaximized();
}

bool CWindowFrameInput::OnCaption(QWidget* widget) const {
  QWidget* caption = hooks_.caption ? hooks_.caption() : nullptr;
  if (!caption || !caption->isVisible()) return false;
  if (widget != caption && !caption->isAncestorOf(widget)) return false;
  return !(hooks_.isControl && hooks_.isControl(widget));
}

void CWindowFrameInput::BeginResize(const QPoint& global) {
  // Cleared first so that a drag the manager or the system takes leaves nothing pending here.
  // winId() creates the native window so that windowHandle() is not null.
  drag_ = Drag::kNone;
  window_->winId();
  if (QWindow* handle = window_->windowHandle()) {
    if (win::BeginManagedMoveResize(handle, pressGlobal_, dragEdges_)) return;
    if (handle->startSystemResize(dragEdges_)) return;
  }
  // Reached only when both the manager and the system refuse; the window then follows from the
  // current pointer.
  drag_ = Drag::kResize;
  Follow(global);
}

void CWindowFrameInput::BeginMove(const QPoint& global) {
  drag_ = Drag::kNone;
  window_->winId();
  if (QWindow* handle = window_->windowHandle()) {
    // From the press, so that the window follows the pointer's whole travel.
    if (win::BeginManagedMoveResize(handle, pressGlobal_, {})) return;
    if (handle->startSystemMove()) return;
  }
  drag_ = Drag::kMove;
  Follow(global);
}

void CWindowFrameInput::Follow(const QPoint& global) {
  // Placed from the start geometry plus the whole travel since the press, not step by step: moves
  // of (40, 30) then (-10, 5) put the window at start + (30, 35).
  const QPoint delta = global - pressGlobal_;
  if (drag_ == Drag::kMove) {
    window_->move(startGeometry_.topLeft() + delta);
    return;
  }
  // At least 1 x 1, so a zero minimum never gives an empty geometry.
  const QSize minimum = window_->minimumSize().expandedTo(QSize(1, 1));
  window_->setGeometry(ResizedGeometry(startGeometry_, dragEdges_, delta, minimum));
}

void CWindowFrameInput::ShowEdgeCursor(Qt::Edges edges) {
  if (!edges) {
    // The flag pairs each setOverrideCursor with one restore; while it is set, a new edge shape
    // replaces the override with changeOverrideCursor instead of stacking another.
    if (cursorOverridden_) QGuiApplication::restoreOverrideCursor();
    cursorOverridden_ = false;
    return;
  }
  if (cursorOverridden_) {
    QGuiApplication::changeOverrideCursor(QCursor(CursorFor(edges)));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(CursorFor(edges)));
    cursorOverridden_ = true;
  }
}

}  // namespace LM
