#include "app/gui_application.h"

#include <cstdlib>

#include <QApplication>

namespace LM {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool HasWindowSystem() {
  return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

std::unique_ptr<QApplication> CreateGuiApplication() {
  if (QCoreApplication::instance() || !HasWindowSystem()) return nullptr;
  // Qt keeps references to these for the application's whole life.
  static int argc = 1;
  static char name[] = "Imagebox";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace LM
