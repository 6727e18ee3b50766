#pragma once
// The Qt application a render test needs, made once for the test process and
// kept until it ends: the core one for events and threads, the GUI one for
// pictures, fonts, the clipboard and image plug-ins, the widget one for a
// window or a print dialog. Whichever was made first stays.

#include <QApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace render_test {

namespace internal {
inline int& AppArgc() {
  static int argc = 1;
  return argc;
}
inline char** AppArgv() {
  static char name[] = "render_test";
  static char* argv[] = {name, nullptr};
  return argv;
}
}  // namespace internal

inline void EnsureCoreApp() {
  if (!QCoreApplication::instance()) new QCoreApplication(internal::AppArgc(), internal::AppArgv());
}

inline void EnsureGuiApp() {
  if (!QCoreApplication::instance()) new QGuiApplication(internal::AppArgc(), internal::AppArgv());
}

inline void EnsureWidgetsApp() {
  if (!QCoreApplication::instance()) new QApplication(internal::AppArgc(), internal::AppArgv());
}

// A fixture whose cases run with the Qt application.
class GuiAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApp(); }
};

class WidgetsAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureWidgetsApp(); }
};

}  // namespace render_test
