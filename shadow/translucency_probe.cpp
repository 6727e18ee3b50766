#include "shadow/translucency_probe.h"

#include <QGuiApplication>
#include <QWidget>
#include <string>

#ifdef LUMO_EDGE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>

#include <QtGui/qguiapplication_platform.h>
#endif

#include "shadow/shadow_geometry.h"

namespace LM::edge {
namespace {

#ifdef LUMO_EDGE_HAVE_XCB
// A compositing manager owns the selection _NET_WM_CM_S<screen>.
bool X11CompositorActive() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return false;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
  for (int screen = 0; screen < screens; ++screen) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (!atom) continue;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE) continue;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    if (owned) return true;
  }
  return false;
}
#else
bool X11CompositorActive() { return false; }
#endif

}  // namespace

bool CurrentPlatformPlacesTranslucentWindows() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const std::string platform = QGuiApplication::platformName().toStdString();
  return PlatformPlacesTranslucentWindows(platform, platform == "xcb" && X11CompositorActive());
}

bool HasTransparentMargin(const QWidget* window) {
  return window && window->isWindow() && window->windowFlags().testFlag(Qt::FramelessWindowHint) &&
         window->testAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace LM::edge
