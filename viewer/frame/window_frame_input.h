#pragma once
// What a desktop frame gives a window, for a frameless top-level window: a
// drag on its caption bar, anywhere but on its controls, moves the window
// (once the pointer travelled the drag distance, by the whole travel from
// the press); a double click there maximises or restores it; a drag from
// within a few pixels of an edge or a corner resizes it from there (from the
// same distance on). The window
// manager moves and resizes where there is one; where there is none (the
// offscreen platform, a bare X server, compositors that refuse), the window
// follows the pointer itself.
//
// It watches the application's mouse input for the window's widgets: the
// caption's children (title, logo) and whatever lies along the edges take
// presses first and would otherwise swallow them. UI thread only.

#include <functional>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QMouseEvent;
class QWidget;

namespace LM {

class CWindowFrameInput : public QObject {
 public:
  static constexpr int kResizeBorder = 5;

  struct Hooks {
    // The caption bar; null or hidden when there is none.
    std::function<QWidget*()> caption;
    // Whether a press on this widget of the caption bar is its own (a button).
    std::function<bool(QWidget*)> isControl;
    // Whether the window may be moved or resized now (not in full screen).
    std::function<bool()> enabled;
    // Whether the window is maximised (no moves or edge resizes then); the
    // window's own state when not given.
    std::function<bool()> maximised;
    std::function<void()> toggleMaximised;
  };

  CWindowFrameInput(QWidget* window, Hooks hooks);
  ~CWindowFrameInput() override;

  // The edges a point in window coordinates lies on: both of a corner,
  // none farther than `border` from every edge.
  static Qt::Edges EdgesAt(const QSize& size, const QPoint& point, int border = kResizeBorder);
  // The window after dragging `edges` by `delta` from `start`: the opposite
  // edges stay where they were and the size never drops below `minimum`.
  static QRect ResizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                               const QSize& minimum);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // kPendingMove, kPendingResize: pressed on the caption or an edge, not
  // yet moved far enough to be a drag rather than a click.
  enum class Drag { kNone, kPendingMove, kPendingResize, kMove, kResize };

  bool OnMouse(QWidget* widget, QMouseEvent* event);
  bool OnCaption(QWidget* widget) const;
  bool IsMaximised() const;
  void BeginMove(const QPoint& global);
  void BeginResize(const QPoint& global);
  void Follow(const QPoint& global);
  void ShowEdgeCursor(Qt::Edges edges);

  QPointer<QWidget> window_;
  Hooks hooks_;
  Drag drag_ = Drag::kNone;
  Qt::Edges dragEdges_;
  QPoint pressGlobal_;
  QRect startGeometry_;
  bool cursorOverridden_ = false;
};

}  // namespace LM
