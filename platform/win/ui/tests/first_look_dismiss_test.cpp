/*
 * Tests that DismissFirstLook removes the launcher's window, which it finds by the id held in an
 * environment variable, and that it does so on the Qt application's own X connection. An Xvfb
 * server provides a real display. FirstLookDisplay draws an 8 x 8 picture in a window there, and
 * the window's id is passed on through kFirstLookWindowVariable.
 */
#include "platform/win/ui/first_look_dismiss.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/firstlook/first_look_display.h"
#include "tests/support/xvfb_server.h"

namespace {

// Asks for the window's attributes; once the window is gone the request fails and the reply is
// null. xcb allocates the reply and the error with malloc, so both are freed here.
bool WindowExists(xcb_connection_t* c, xcb_window_t w) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &error);
  std::free(error);
  const bool exists = r != nullptr;
  std::free(r);
  return exists;
}

TEST(FirstLookDismiss, RemovesTheLaunchersWindowThroughTheToolkitsConnection) {
  lumo::test::XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(640, 480, &error)) << error;
  qputenv("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "first_look_dismiss_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_TRUE(x11 && x11->connection());

  auto launcher = LM::firstlook::FirstLookDisplay::Connect();
  ASSERT_TRUE(launcher);
  LM::firstlook::Picture picture{8, 8, std::vector<std::uint32_t>(64, 0x336699)};
  ASSERT_TRUE(launcher->Show(picture, 20, 20, std::chrono::seconds(60)));
  const xcb_window_t window = launcher->window();
  setenv(LM::firstlook::kFirstLookWindowVariable, std::to_string(window).c_str(), 1);

  LM::win::DismissFirstLook();
  // Asked on the same connection, so the server has handled the removal.
  EXPECT_FALSE(WindowExists(x11->connection(), window));
  launcher->Close();
  unsetenv(LM::firstlook::kFirstLookWindowVariable);
}

}  // namespace
