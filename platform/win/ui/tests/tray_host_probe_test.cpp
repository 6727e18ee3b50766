// The tray is looked for anew at each question: an XEmbed tray announces
// itself by owning _NET_SYSTEM_TRAY_S<screen>, and may come and go while
// the program runs. No session bus here, so only the X11 side answers.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/ui/window_system_traits.h"
#include "tests/support/xvfb_server.h"

namespace {

// A tray of the test's own, on a connection of its own.
class XEmbedTray {
 public:
  XEmbedTray() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~XEmbedTray() { xcb_disconnect(connection_); }
  XEmbedTray(const XEmbedTray&) = delete;
  XEmbedTray& operator=(const XEmbedTray&) = delete;

  bool Take() {
    if (xcb_connection_has_error(connection_)) return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char* name = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return false;
    xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    // A round trip: the server has made the window the owner.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
  }
  void Leave() {
    xcb_destroy_window(connection_, window_);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
};

TEST(TrayHostProbe, FollowsAnXEmbedTrayThatComesAndGoes) {
  lumo::test::XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(320, 240, &error)) << error;
  qputenv("QT_QPA_PLATFORM", "xcb");
  // No bus to ask: the status-notifier side says no at once.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumo-test-bus");
  int argc = 1;
  char name[] = "tray_host_probe_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  EXPECT_FALSE(LM::win::ProbeTrayHosts().any());
  XEmbedTray tray;
  ASSERT_TRUE(tray.Take());
  EXPECT_TRUE(LM::win::ProbeTrayHosts().xembed);
  EXPECT_FALSE(LM::win::ProbeTrayHosts().statusNotifier);
  tray.Leave();
  EXPECT_FALSE(LM::win::ProbeTrayHosts().any());
}

}  // namespace
