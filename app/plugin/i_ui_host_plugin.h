#pragma once
// The interface a user-interface plug-in module hands out from its
// "CreatePlugin" export. The nine operations are declared in slot order, with
// no virtual destructor, because the slot positions are the contract with
// modules built apart from the viewer: never reorder or insert. The host
// calls slots 1, 4, 6, 7 and 9; slots 2, 3, 5 and 8 are the plug-in's own.
// The plug-in is released through the module's "ReleasePlugin" export.

#include "formats/i_host_extension.h"

namespace SOUI {
class SApplication;
}

namespace Promotion::plugin {

class IUiHostPlugin {
 public:
  virtual void SetHost(IHostExtension* host) = 0;             // 1: the main window was created
  virtual void Slot2() = 0;                                   // 2
  virtual void Slot3() = 0;                                   // 3
  virtual void OnHostInit() = 0;                              // 4: the main window's dialog is set up
  virtual void Slot5() = 0;                                   // 5
  virtual void SetApplication(SOUI::SApplication* app) = 0;   // 6: classes and skins are registered
  virtual void OnSkinsLoaded() = 0;                           // 7: right after 6
  virtual void Slot8() = 0;                                   // 8
  virtual void OnHostClose() = 0;                             // 9: the main window closes or the viewer exits

 protected:
  ~IUiHostPlugin() = default;
};

// Export signatures of a user-interface plug-in module.
using CreatePluginFn = void* (*)();
using ReleasePluginFn = void (*)(void* plugin);

}  // namespace Promotion::plugin
