/*
 * Removes the launcher's first look through the toolkit's own X connection, only on the xcb
 * platform and only in builds with xcb support.
 */
#include "platform/win/ui/first_look_dismiss.h"

#include <QGuiApplication>

#ifdef LUMO_WIN_UI_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include "platform/firstlook/first_look_dismiss.h"
#endif

namespace LM::win {

void DismissFirstLook() {
#ifdef LUMO_WIN_UI_HAVE_XCB
  // Without an application, or on another platform, there is no X connection to use.
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (connection && firstlook::DismissFirstLook(connection)) {
    qInfo("First look window removed after the viewer's first paint");
  }
#endif
}

}  // namespace LM::win
