#include "app/gui_application.h"

#include <QApplication>

#include "common/address_space.h"
#include "platform/base/logging.h"
#include "platform/win/ui/drawing_threads.h"
#include "platform/win/ui/qt_dialog_memory.h"
#include "platform/win/ui/window_system_probe.h"

namespace LM {

std::unique_ptr<QApplication> CreateGuiApplication() {
  if (QCoreApplication::instance()) return nullptr;
  // Qt aborts the process when its platform cannot connect: ask first, and
  // keep the asking connection until Qt has its own (a server that resets
  // when its last client leaves would otherwise drop Qt's).
  const win::WindowSystemProbe probe;
  if (probe.refusal() != win::WindowSystemRefusal::kNone) {
    LOG(WARNING) << "Cannot open the window system: "
                 << win::WindowSystemRefusalText(probe.refusal());
    return nullptr;
  }
  // Qt keeps references to these for the application's whole life.
  static int argc = 1;
  static char name[] = "Imagebox";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  win::KeepQtDialogStateOffDisk();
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
