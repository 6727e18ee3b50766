/*
 * Reads monitor rectangles from Qt's screens and returns them as RECTs. A window given as an HWND
 * is first looked up as its widget, and a missing widget or screen falls back to the primary
 * screen.
 */
#include "platform/win/ui/monitors.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "platform/win/ui/window_api.h"

namespace LM {
namespace {

RECT ToRect(const QRect& r) {
  return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// Widened before multiplying, so a large monitor's width times height cannot overflow int.
long long Area(const RECT& r) {
  return static_cast<long long>(r.right - r.left) * static_cast<long long>(r.bottom - r.top);
}

QList<QScreen*> Screens() {
  if (!qGuiApp) return {};
  return QGuiApplication::screens();
}

QScreen* PrimaryScreen() { return qGuiApp ? QGuiApplication::primaryScreen() : nullptr; }

QScreen* ScreenOf(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  return screen ? screen : PrimaryScreen();
}

// A handle whose object is not a widget gives null, which ScreenOf takes as the primary screen.
const QWidget* WidgetOf(HWND window) {
  return qobject_cast<const QWidget*>(GetWindowObject(window));
}

bool Fill(QScreen* screen, bool workArea, RECT& rect) {
  if (!screen) {
    rect = RECT{};
    return false;
  }
  rect = ToRect(workArea ? screen->availableGeometry() : screen->geometry());
  return true;
}

}  // namespace

RECT DesktopRectOf(const std::vector<RECT>& monitors, const RECT& primary) {
  if (monitors.size() > 1) {
    const RECT* kept = nullptr;
    for (const RECT& monitor : monitors) {
      // Strictly greater keeps the first of equal monitors: of two 1920x1080 screens, the first
      // listed is kept.
      if (!kept || Area(monitor) > Area(*kept)) kept = &monitor;
    }
    if (kept->right != kept->left) return *kept;
  }
  // Only the primary's size is kept: a primary at (1920,0,3840,1080) gives (0,0,1920,1080).
  return RECT{0, 0, primary.right - primary.left, primary.bottom - primary.top};
}

void GetDesktopRect(RECT& rect) {
  std::vector<RECT> monitors;
  for (QScreen* screen : Screens()) monitors.push_back(ToRect(screen->geometry()));
  QScreen* primary = PrimaryScreen();
  rect = DesktopRectOf(monitors, primary ? ToRect(primary->geometry()) : RECT{});
}

void GetVirtualScreenRect(RECT& rect) {
  QScreen* primary = PrimaryScreen();
  rect = primary ? ToRect(primary->virtualGeometry()) : RECT{};
}

bool GetWindowMonitorRect(HWND window, RECT& rect) {
  return GetWindowMonitorRect(WidgetOf(window), rect);
}

bool GetWindowMonitorRect(const QWidget* window, RECT& rect) {
  return Fill(ScreenOf(window), false, rect);
}

bool GetWindowWorkArea(HWND window, RECT& rect) { return GetWindowWorkArea(WidgetOf(window), rect); }

bool GetWindowWorkArea(const QWidget* window, RECT& rect) {
  return Fill(ScreenOf(window), true, rect);
}

bool HasMultipleMonitors() { return Screens().size() > 1; }

}  // namespace LM
