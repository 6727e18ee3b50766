#include "platform/win/ui/window_system_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "tests/support/test_env.h"
#include "tests/support/xvfb_server.h"

namespace {

using LM::win::WindowSystemProbe;
using LM::win::WindowSystemRefusal;

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A listening socket where a compositor's would be.
class FakeCompositor {
 public:
  explicit FakeCompositor(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    listen(fd_, 4);
  }
  ~FakeCompositor() { close(fd_); }

 private:
  int fd_ = -1;
};

// The answers Qt's own choice of platform would need, for live and dead
// displays of both kinds.
TEST(WindowSystemProbe, AnswersAsQtWouldConnect) {
  lumo::test::XvfbServer xvfb;
  std::string error;
  ASSERT_TRUE(xvfb.Start(64, 64, &error)) << error;
  const std::string live_x = xvfb.display();
  lumo::test::ScopedTempDir runtime;
  FakeCompositor compositor((runtime.path() / "wayland-live").string());
  ScopedVariable runtime_dir("XDG_RUNTIME_DIR", runtime.path().c_str());

  const struct {
    const char* platform;
    const char* display;
    const char* wayland;
    const char* session;
    WindowSystemRefusal expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, WindowSystemRefusal::kNoWindowSystem},
      {"offscreen", nullptr, nullptr, nullptr, WindowSystemRefusal::kNone},
      {nullptr, live_x.c_str(), nullptr, nullptr, WindowSystemRefusal::kNone},
      {"xcb", live_x.c_str(), nullptr, nullptr, WindowSystemRefusal::kNone},
      {nullptr, ":4321", nullptr, nullptr, WindowSystemRefusal::kDisplayUnreachable},
      {"xcb", ":4321", "wayland-live", "wayland", WindowSystemRefusal::kDisplayUnreachable},
      {"xcb", nullptr, nullptr, nullptr, WindowSystemRefusal::kNoWindowSystem},
      {"wayland", nullptr, "wayland-live", nullptr, WindowSystemRefusal::kNone},
      {"wayland", nullptr, "wayland-gone", nullptr, WindowSystemRefusal::kWaylandUnreachable},
      {nullptr, ":4321", "wayland-live", "wayland", WindowSystemRefusal::kNone},
      {nullptr, nullptr, "wayland-gone", "wayland", WindowSystemRefusal::kWaylandUnreachable},
      // Outside a Wayland session Qt takes X11, whatever the compositor.
      {nullptr, nullptr, "wayland-live", "x11", WindowSystemRefusal::kWaylandUnreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-") +
                 " " + (c.wayland ? c.wayland : "-") + " " + (c.session ? c.session : "-"));
    ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
    ScopedVariable display("DISPLAY", c.display);
    ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedVariable session("XDG_SESSION_TYPE", c.session);
    EXPECT_EQ(WindowSystemProbe().refusal(), c.expected);
  }
  ScopedVariable display("DISPLAY", ":4321");
  EXPECT_EQ(LM::win::WindowSystemRefusalText(WindowSystemRefusal::kDisplayUnreachable),
            "the X display \":4321\" cannot be opened");
}

// What the root window holds, read on a new connection; empty when the
// server has none of it (or drops the connection in its reset).
std::string RootText(const std::string& display, const char* name) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
      xcb_disconnect(connection);
      usleep(20 * 1000);  // the server is in its reset
      continue;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    std::string text;
    bool answered = atom != nullptr;
    if (atom) {
      xcb_get_property_reply_t* value = xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_STRING, 0, 64), nullptr);
      answered = value != nullptr;
      if (value) {
        text.assign(static_cast<const char*>(xcb_get_property_value(value)),
                    xcb_get_property_value_length(value));
        free(value);
      }
      free(atom);
    }
    xcb_disconnect(connection);
    if (answered) return text;
    usleep(20 * 1000);
  }
  return "unanswered";
}

void SetRootText(const std::string& display, const char* name, const std::string& text) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  for (int attempt = 0; attempt < 50 && xcb_connection_has_error(connection); ++attempt) {
    xcb_disconnect(connection);
    usleep(20 * 1000);  // the server is in its reset
    connection = xcb_connect(display.c_str(), nullptr);
  }
  ASSERT_FALSE(xcb_connection_has_error(connection));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_STRING, 8,
                      text.size(), text.data());
  free(atom);
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
}

// A bare server (one that resets when its last client leaves) is not left
// by the probe while it lives: the client that comes after it (Qt's) finds
// the server as it was, not in a reset that drops it. A root property set
// by a passing client stands for the server's state: a reset clears it.
TEST(WindowSystemProbe, HoldsABareServerUntilItEnds) {
  lumo::test::XvfbServer xvfb;
  std::string error;
  ASSERT_TRUE(xvfb.Start(64, 64, &error, lumo::test::XvfbServer::Reset::kWhenLastClientLeaves))
      << error;
  ScopedVariable platform("QT_QPA_PLATFORM", "xcb");
  ScopedVariable display("DISPLAY", xvfb.display().c_str());
  constexpr char kMark[] = "_LUMO_PROBE_TEST";
  {
    const WindowSystemProbe probe;
    ASSERT_EQ(probe.refusal(), WindowSystemRefusal::kNone);
    SetRootText(xvfb.display(), kMark, "before Qt");
    // The passing client left; the probe's connection keeps the server: the
    // mark stays however long it is looked at (a reset would clear it).
    for (int look = 0; look < 10; ++look) {
      EXPECT_EQ(RootText(xvfb.display(), kMark), "before Qt") << "look " << look;
      usleep(50 * 1000);
    }
  }
  // Once the probe is gone too, the server resets as a bare one does: the
  // mark is the server's state, not one that outlives every client.
  SetRootText(xvfb.display(), kMark, "passing");
  std::string seen = "passing";
  for (int look = 0; look < 200 && !seen.empty(); ++look) {
    usleep(50 * 1000);
    seen = RootText(xvfb.display(), kMark);
  }
  EXPECT_EQ(seen, "") << "the bare server never reset";
}

}  // namespace
