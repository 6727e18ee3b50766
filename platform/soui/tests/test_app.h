#pragma once
// Shared set-up of the toolkit tests: one Qt application for the whole
// program (Qt does not like being made twice), a toolkit application per
// test, and a way to pump the UI loop with a bound.

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>

#include "platform/soui/s_application.h"

namespace soui_test {

// The first call names the application; later calls find it made.
inline void EnsureQtApp(const char* name = "soui_test") {
  static int argc = 1;
  static std::string stored = name;
  static char* argv[] = {stored.data(), nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

inline std::unique_ptr<SOUI::SApplication> MakeApp() {
  EnsureQtApp();
  return std::make_unique<SOUI::SApplication>(nullptr, nullptr);
}

// The bound only keeps a broken build from hanging the test run.
inline bool PumpUntil(const std::function<bool()>& done, int boundMs = 60000) {
  QDeadlineTimer deadline(boundMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline void PumpPending() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace soui_test
