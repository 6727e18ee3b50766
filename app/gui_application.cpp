#include "app/gui_application.h"

#include <QApplication>

#include "common/address_space.h"
#include "platform/base/logging.h"
#include "platform/win/ui/drawing_threads.h"
#include "platform/win/ui/window_system_check.h"

namespace LM {

std::unique_ptr<QApplication> CreateGuiApplication() {
  if (QCoreApplication::instance()) return nullptr;
  // Qt aborts the process when its platform cannot connect: ask first.
  const win::WindowSystemRefusal refusal = win::CheckWindowSystem();
  if (refusal != win::WindowSystemRefusal::kNone) {
    LOG(WARNING) << "Cannot open the window system: " << win::WindowSystemRefusalText(refusal);
    return nullptr;
  }
  // Qt keeps references to these for the application's whole life.
  static int argc = 1;
  static char name[] = "Imagebox";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  // Started now, while memory is plentiful: later, under an address-space
  // limit, a drawing thread Qt could not start would hang the painting. The
  // arenas are capped first, or each of these threads would reserve one.
  KeepMallocArenasFewUnderLimit();
  if (!win::KeepDrawingThreadsReady()) {
    LOG(WARNING) << "Qt's drawing threads could not all be started";
  }
  return app;
}

}  // namespace LM
