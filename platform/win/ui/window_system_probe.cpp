/*
 * Answers, before any Qt application exists, whether the window system Qt would pick can be
 * opened. Check reads QT_QPA_PLATFORM and the display variables in the order Qt uses and tries the
 * matching connection: an X11 connection through xcb when built with it, or a Unix socket to the
 * Wayland compositor. The constructor stores the verdict and any X connection Check opened, and
 * the destructor closes that connection, so the X server keeps a client for as long as the probe
 * lives.
 */
#include "platform/win/ui/window_system_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#ifdef LUMO_WIN_UI_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace LM::win {
namespace {

// An unset variable reads as empty, so every caller treats unset and set-to-empty alike.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool StartsWith(const std::string& text, const char* prefix) {
  // rfind from position 0 can only match at the start: "xcb:foo" counts as xcb, "myxcb" does not.
  return text.rfind(prefix, 0) == 0;
}

// Connects to DISPLAY's server; the open connection goes to *held, which
// stays null where there is nothing to ask with (Qt will tell).
bool X11Reachable(void** held) {
  const std::string display = Variable("DISPLAY");
  if (display.empty()) return false;
#ifdef LUMO_WIN_UI_HAVE_XCB
  // The screen-number argument is null because only reachability is asked.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect can hand back a connection in an error state rather than null, so both are
  // checked, and a failed connection is still freed below.
  const bool ok = connection && xcb_connection_has_error(connection) == 0;
  if (ok) {
    *held = connection;
  } else if (connection) {
    xcb_disconnect(connection);
  }
  return ok;
#else
  (void)held;
  // Without xcb a set DISPLAY passes on its own, and any failure is left to Qt's own connection.
  return true;
#endif
}

void CloseX11(void* connection) {
#ifdef LUMO_WIN_UI_HAVE_XCB
  if (connection) xcb_disconnect(static_cast<xcb_connection_t*>(connection));
#else
  (void)connection;
#endif
}

bool WaylandReachable() {
  std::string name = Variable("WAYLAND_DISPLAY");
  // An unset WAYLAND_DISPLAY falls back to wayland-0, the default socket name of Wayland clients.
  if (name.empty()) name = "wayland-0";
  // An absolute name is the socket path itself; a relative one lies in XDG_RUNTIME_DIR, e.g.
  // wayland-1 with /run/user/1000 gives /run/user/1000/wayland-1.
  const std::string path =
      name.front() == '/' ? name : Variable("XDG_RUNTIME_DIR") + "/" + name;
  sockaddr_un address{};
  // Refuses a path that would not fit sun_path with its terminating null, or one that is relative,
  // as a relative XDG_RUNTIME_DIR would make it.
  if (path.size() >= sizeof address.sun_path || path.front() != '/') return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A successful connect means a compositor listens; the socket is closed at once, so unlike the X
  // path no connection is kept.
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Only the X11 branches can leave an open connection in *held.
WindowSystemRefusal Check(void** held) {
  const std::string platform = Variable("QT_QPA_PLATFORM");
  const bool has_x = !Variable("DISPLAY").empty();
  const bool has_wayland = !Variable("WAYLAND_DISPLAY").empty();
  if (StartsWith(platform, "xcb")) {
    // xcb named with DISPLAY empty is reported as no window system, not as an unreachable display.
    if (!has_x) return WindowSystemRefusal::kNoWindowSystem;
    return X11Reachable(held) ? WindowSystemRefusal::kNone : WindowSystemRefusal::kDisplayUnreachable;
  }
  if (StartsWith(platform, "wayland")) {
    return WaylandReachable() ? WindowSystemRefusal::kNone
                              : WindowSystemRefusal::kWaylandUnreachable;
  }
  // Any other named platform (offscreen, minimal, ...) needs no display;
  // one Qt does not have is Qt's to refuse.
  if (!platform.empty()) return WindowSystemRefusal::kNone;
  // No platform named and neither display variable set.
  if (!has_x && !has_wayland) return WindowSystemRefusal::kNoWindowSystem;
  // Unnamed, Qt tries the session's Wayland first and then X11.
  if (has_wayland && Variable("XDG_SESSION_TYPE") == "wayland" && WaylandReachable())
    return WindowSystemRefusal::kNone;
  // Reached too when the session is Wayland but its compositor did not answer, so an X server can
  // still serve.
  if (has_x && X11Reachable(held)) return WindowSystemRefusal::kNone;
  // With DISPLAY set the failure is X's; otherwise only Wayland was tried.
  return has_x ? WindowSystemRefusal::kDisplayUnreachable
               : WindowSystemRefusal::kWaylandUnreachable;
}

}  // namespace

// Check leaves x_connection_ null without xcb or when X was not reached.
WindowSystemProbe::WindowSystemProbe() { refusal_ = Check(&x_connection_); }

WindowSystemProbe::~WindowSystemProbe() { CloseX11(x_connection_); }

std::string WindowSystemRefusalText(WindowSystemRefusal refusal) {
  switch (refusal) {
    case WindowSystemRefusal::kNone:
      return "the window system can be opened";
    case WindowSystemRefusal::kNoWindowSystem:
      return "no window system is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    case WindowSystemRefusal::kDisplayUnreachable:
      // DISPLAY is read again when the text is made, so it names the variable's value at that
      // time.
      return "the X display \"" + Variable("DISPLAY") + "\" cannot be opened";
    case WindowSystemRefusal::kWaylandUnreachable:
      return "the Wayland display \"" + Variable("WAYLAND_DISPLAY") + "\" cannot be opened";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

}  // namespace LM::win
