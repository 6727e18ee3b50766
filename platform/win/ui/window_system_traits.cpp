/*
 * Reports, from a running QGuiApplication, its platform name, whether an X11 compositing manager
 * runs, and which tray hosts exist. On X11 the compositor and the XEmbed tray are both found by
 * asking the X server who owns a per-screen manager selection; the status-notifier host is asked
 * of the session bus. ProbeWindowSystem defers wholly to a function set for tests when one is set,
 * while ProbeTrayHosts always asks the real system.
 */
#include "platform/win/ui/window_system_traits.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

#ifdef LUMO_WIN_UI_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>

#include <QtGui/qguiapplication_platform.h>
#endif

namespace LM::win {
namespace {

// A function-local static, so it exists on first use; while empty the real probe runs.
std::function<WindowSystemTraits()>& ProbeOverride() {
  static std::function<WindowSystemTraits()> probe;
  return probe;
}

#ifdef LUMO_WIN_UI_HAVE_XCB
// Whether some client owns the selection `<prefix><screen>` of any screen:
// the way X11 managers (compositor, tray) announce themselves.
bool X11ManagerSelectionOwned(QGuiApplication* app, const std::string& prefix) {
  // Qt's X11 native interface gives the connection Qt already holds; on any other platform it is
  // null and the answer is false.
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
  for (int screen = 0; screen < screens; ++screen) {
    const std::string name = prefix + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()),
        nullptr);
    // A failed request yields a null reply; only that screen is skipped.
    if (!atom) continue;
    const xcb_atom_t selection = atom->atom;
    // xcb replies are malloc'ed and belong to the caller, hence free.
    free(atom);
    if (selection == XCB_ATOM_NONE) continue;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    // XCB_WINDOW_NONE means the selection exists but nobody owns it now, as after a manager has
    // exited.
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    if (owned) return true;
  }
  return false;
}
#else
// Without xcb no X11 manager can be seen.
bool X11ManagerSelectionOwned(QGuiApplication*, const std::string&) { return false; }
#endif

bool StatusNotifierHostRegistered() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // No session bus means no status-notifier host.
  if (!bus.isConnected()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  // Properties.Get takes the interface and the property name; the value comes back wrapped in a
  // variant.
  get << QStringLiteral("org.kde.StatusNotifierWatcher")
      << QStringLiteral("IsStatusNotifierHostRegistered");
  // Asked on the UI thread when the user closes: a watcher that hangs must
  // not hang the window for long.
  constexpr int kReplyBoundMs = 500;
  const QDBusMessage reply = bus.call(get, QDBus::Block, kReplyBoundMs);
  // An error reply, a timeout or a reply without arguments counts as no host.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace

WindowSystemTraits ProbeWindowSystem() {
  // The override replaces the whole probe, so a test supplies platformName and compositorActive
  // itself.
  if (ProbeOverride()) return ProbeOverride()();
  WindowSystemTraits traits;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without a QGuiApplication (none, or only a QCoreApplication) the defaults stand: empty name,
  // no compositor.
  if (!app) return traits;
  traits.platformName = QGuiApplication::platformName().toStdString();
  traits.compositorActive =
      traits.platformName == "xcb" && X11ManagerSelectionOwned(app, "_NET_WM_CM_S");
  return traits;
}

TrayHosts ProbeTrayHosts() {
  TrayHosts hosts;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return hosts;
  hosts.xembed = QGuiApplication::platformName() == QLatin1String("xcb") &&
                 X11ManagerSelectionOwned(app, "_NET_SYSTEM_TRAY_S");
  // Asked on every platform, unlike the XEmbed check.
  hosts.statusNotifier = StatusNotifierHostRegistered();
  return hosts;
}

void SetWindowSystemProbeForTesting(std::function<WindowSystemTraits()> probe) {
  // Assigning an empty function restores the real probe, since ProbeWindowSystem tests the
  // function before calling it.
  ProbeOverride() = std::move(probe);
}

}  // namespace LM::win
