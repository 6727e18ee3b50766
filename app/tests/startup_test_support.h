#pragma once
// What the start-up tests share: one Qt application for the whole program
// (Qt does not take a second), a machine hive inside the sandbox, and a way
// to pump the UI thread with a bound.

#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>

#include "tests/support/test_env.h"

namespace LM::startup_test {

inline void EnsureQtApp() {
  static int argc = 1;
  static char name[] = "startup_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// The install record goes to the machine hive; keep it in the sandbox.
inline void UseSandboxMachineHive() {
  const std::string folder = (lumo::test::SandboxRoot() / "machine").string();
  setenv("LUMO_MACHINE_CONFIG_DIR", folder.c_str(), 1);
}

// The bound only keeps a broken build from hanging the run.
inline bool PumpUntil(const std::function<bool()>& done, int bound_ms = 60000) {
  QDeadlineTimer deadline(bound_ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace LM::startup_test
