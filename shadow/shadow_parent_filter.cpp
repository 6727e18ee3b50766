/*
 * Turns Qt events on the watched parent widget into calls of the shadow's window procedure, using
 * the message values the procedure expects. Moves and sizes pass the widget's position or size
 * packed into lParam by MAKELPARAM. A window-state change is also sent as WM_SIZE, so minimising,
 * maximising and restoring reach the procedure even when the size does not change. When the parent
 * is destroyed, the procedure gets WM_DESTROY followed by WM_NCDESTROY.
 */
#include "shadow/shadow_parent_filter.h"

#include <QEvent>
#include <QWidget>

#include "platform/win/ui/window_messages.h"

namespace LM::edge {
namespace {

// Minimised wins over maximised when both state bits are set.
WPARAM SizeKind(const QWidget* widget) {
  const Qt::WindowStates state = widget->windowState();
  if (state & Qt::WindowMinimized) return SIZE_MINIMIZED;
  // A full-screen window has no room for a shadow either.
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

}  // namespace

ShadowParentFilter::ShadowParentFilter(QWidget* parent, HWND parentHandle,
                                       ParentProcedure procedure)
    : parent_(parentHandle), procedure_(procedure) {
  // The filter is the connection's context, so the lambda is dropped if the filter is destroyed
  // before the parent.
  connect(parent, &QObject::destroyed, this, [this] {
    procedure_(parent_, WM_DESTROY, 0, 0);
    procedure_(parent_, WM_NCDESTROY, 0, 0);
  });
}

bool ShadowParentFilter::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  switch (event->type()) {
    case QEvent::Move:
      procedure_(parent_, WM_MOVE, 0, MAKELPARAM(widget->x(), widget->y()));
      break;
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      procedure_(parent_, WM_SIZE, SizeKind(widget),
                 MAKELPARAM(widget->width(), widget->height()));
      break;
    case QEvent::Paint:
      procedure_(parent_, WM_PAINT, 0, 0);
      break;
    case QEvent::Show:
      procedure_(parent_, WM_SHOWWINDOW, 1, 0);
      break;
    case QEvent::Hide:
      procedure_(parent_, WM_SHOWWINDOW, 0, 0);
      break;
    default:
      break;
  }
  // Returning false lets every event still reach the widget; the filter only observes.
  return false;
}

}  // namespace LM::edge
