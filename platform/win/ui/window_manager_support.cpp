/*
 * Talks to an X11 window manager through the xcb connection Qt already holds, on behalf of
 * frameless windows: it hands a move or resize drag to the manager, asks it to minimise, checks
 * whether maximising does anything, and passes or applies an owner window id. Each request finds
 * the connection (null unless the platform is xcb) and the first screen's root. It then checks the
 * root's _NET_SUPPORTED list before acting. Builds without LUMO_WIN_UI_HAVE_XCB reduce every
 * function to its fallback: false, empty, or true for maximising.
 */
#include "platform/win/ui/window_manager_support.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef LUMO_WIN_UI_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QtGui/qguiapplication_platform.h>
#endif

namespace LM::win {
namespace {

#ifdef LUMO_WIN_UI_HAVE_XCB
// The X server's connection when the program runs on xcb; none elsewhere.
xcb_connection_t* X11Connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Only the xcb platform has an X connection; anywhere else this returns null and callers fall
  // back.
  if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// A client message to the window manager, sent through the root window.
void SendToManager(xcb_connection_t* connection, xcb_window_t root,
                   const xcb_client_message_event_t& message) {
  // Client messages for the manager go to the root window with the two substructure masks, with
  // propagate off.
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  // Interns with only_if_exists 0, so the server creates an unknown name; XCB_ATOM_NONE comes back
  // only when the reply fails.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}

// Whether the running manager lists the atom in the root's _NET_SUPPORTED;
// without a manager nobody set that list.
bool ManagerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
  const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
  if (supported == XCB_ATOM_NONE || atom == XCB_ATOM_NONE) return false;
  bool found = false;
  uint32_t offset = 0;
  for (;;) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, offset, 1024), nullptr);
    if (!reply) break;
    // The value length is in bytes, so dividing by 4 gives the number of 32-bit atoms.
    const int count = xcb_get_property_value_length(reply) / 4;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    for (int i = 0; i < count && !found; ++i) found = atoms[i] == atom;
    // bytes_after counts what is still unread; the count > 0 test stops a loop that would
    // otherwise ask for the same offset forever.
    const bool more = reply->bytes_after > 0 && count > 0;
    free(reply);
    if (found || !more) break;
    // The offset counts 32-bit units, matching the atoms just read; e.g. a full chunk of 1024
    // atoms moves it from 0 to 1024.
    offset += static_cast<uint32_t>(count);
  }
  return found;
}

// _NET_WM_MOVERESIZE directions.
uint32_t Direction(Qt::Edges edges) {
  // Corners are tested before single edges, so e.g. Top|Left yields 0 rather than top's 1.
  const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
  const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
  if (top && left) return 0;
  if (top && right) return 2;
  if (bottom && right) return 4;
  if (bottom && left) return 6;
  if (top) return 1;
  if (right) return 3;
  if (bottom) return 5;
  if (left) return 7;
  return 8;  // move
}
#endif

}  // namespace

bool BeginManagedMoveResize(QWindow* window, const QPoint& pressGlobal, Qt::Edges edges) {
#ifdef LUMO_WIN_UI_HAVE_XCB
  xcb_connection_t* connection = window ? X11Connection() : nullptr;
  if (!connection) return false;
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  // A winId of 0 means there is no native window; the first screen's root receives the manager
  // messages.
  if (!id || !screen) return false;
  const xcb_atom_t moveResize = Atom(connection, "_NET_WM_MOVERESIZE");
  if (!ManagerSupports(connection, screen->root, moveResize)) return false;

  // Qt's scaling aside, the window system counts in device pixels.
  const qreal ratio = window->devicePixelRatio();
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = moveResize;
  message.data.data32[0] = static_cast<uint32_t>(qRound(pressGlobal.x() * ratio));
  message.data.data32[1] = static_cast<uint32_t>(qRound(pressGlobal.y() * ratio));
  message.data.data32[2] = Direction(edges);
  message.data.data32[3] = XCB_BUTTON_INDEX_1;
  message.data.data32[4] = 1;  // asked by an application
  // The manager cannot take the pointer while our press still holds it.
  xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
  SendToManager(connection, screen->root, message);
  return true;
#else
  (void)window;
  (void)pressGlobal;
  (void)edges;
  return false;
#endif
}

bool WindowSystemMaximises() {
#ifdef LUMO_WIN_UI_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  // Without an X connection (another platform), maximising is taken to work.
  if (!connection) return true;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  return screen && ManagerSupports(connection, screen->root,
                                   Atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ"));
#else
  return true;
#endif
}

bool AskManagerToMinimise(QWindow* window) {
#ifdef LUMO_WIN_UI_HAVE_XCB
  xcb_connection_t* connection = window ? X11Connection() : nullptr;
  if (!connection) return false;
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  // Any manager lists what it supports; on a bare X server nobody would
  // answer the request.
  if (!id || !screen || !ManagerSupports(connection, screen->root, Atom(connection, "_NET_WM_STATE")))
    return false;
  const xcb_atom_t changeState = Atom(connection, "WM_CHANGE_STATE");
  // A failed intern leaves no message type to send.
  if (changeState == XCB_ATOM_NONE) return false;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = changeState;
  message.data.data32[0] = 3;  // IconicState
  SendToManager(connection, screen->root, message);
  return true;
#else
  (void)window;
  return false;
#endif
}

std::string OwnerWindowEnvironment(QWindow* window) {
#ifdef LUMO_WIN_UI_HAVE_XCB
  if (!window || !X11Connection()) return {};
  const WId id = window->winId();
  if (!id) return {};
  // 64 bytes hold the variable name, '=' and the longest unsigned long in decimal (20 digits).
  char text[64];
  std::snprintf(text, sizeof text, "%s=%lu", kOwnerWindowVariable, static_cast<unsigned long>(id));
  return text;
#else
  (void)window;
  return {};
#endif
}

bool StandAboveOwner(QWindow* window, const std::string& owner) {
#ifdef LUMO_WIN_UI_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  // Rejects an empty string or one longer than 10 characters, the width of the largest 32-bit
  // value; e.g. "4194311" parses to 4194311.
  if (!window || !connection || owner.empty() || owner.size() > 10) return false;
  uint32_t owner_id = 0;
  for (const char c : owner) {
    // Any non-digit, including a sign or a space, rejects the whole string.
    if (c < '0' || c > '9') return false;
    owner_id = owner_id * 10 + static_cast<uint32_t>(c - '0');
  }
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  // Zero and the window's own id are refused: a window cannot be its own transient.
  if (!id || !owner_id || owner_id == id) return false;
  // Only a window that exists now: a stale id from an ended viewer is left.
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, owner_id), nullptr);
  const bool exists = attributes != nullptr;
  free(attributes);
  if (!exists) return false;
  // Set on the shown window: Qt clears the property when it maps a window
  // of an ordinary type, and the manager follows the change.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR,
                      XCB_ATOM_WINDOW, 32, 1, &owner_id);
  xcb_flush(connection);
  return true;
#else
  (void)window;
  (void)owner;
  return false;
#endif
}

}  // namespace LM::win
