#pragma once
// Shared set-up of the main-window tests: one Qt application for the
// program, a toolkit application per test reading the viewer's layouts from
// the source tree, a plain top-level window to hang overlays on, and a
// bounded way to pump the loop.

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include "common/string_conversion.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_res_provider_files.h"
#include "platform/win/ui/window_api.h"

namespace frame_test {

inline void EnsureQtApp() {
  static int argc = 1;
  static char name[] = "viewer_frame_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

inline std::string SourceDir() {
  const char* dir = std::getenv("LUMO_SOURCE_DIR");
  return dir ? dir : ".";
}

// A toolkit application with the viewer package's layouts, straight from
// res/ui/viewer.
inline std::unique_ptr<SOUI::SApplication> MakeViewerApp() {
  EnsureQtApp();
  auto app = std::make_unique<SOUI::SApplication>(nullptr, nullptr);
  auto* provider = new SOUI::SResProviderFiles;
  provider->Init(LM::UTF8ToUnicode(SourceDir() + "/res/ui/viewer"));
  app->AddResProvider(provider);
  provider->Release();
  return app;
}

// A first base for fixtures whose members are widgets.
struct QtAppFirst {
  QtAppFirst() { EnsureQtApp(); }
};

// The bound only keeps a broken build from hanging the run.
inline bool PumpUntil(const std::function<bool()>& done, int boundMs = 60000) {
  QDeadlineTimer deadline(boundMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

inline void PumpPending() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A shown top-level window with a handle, standing in for the main window.
struct OwnerWindow {
  OwnerWindow(int width = 600, int height = 400) {
    widget = std::make_unique<QWidget>();
    widget->setGeometry(100, 100, width, height);
    widget->show();
    hwnd = RegisterWindow(widget.get());
  }
  std::unique_ptr<QWidget> widget;
  HWND hwnd = nullptr;
};

}  // namespace frame_test
