/*
 * Loads a kind 2 module, binds CreatePlugin and ReleasePlugin, and calls CreatePlugin once to get
 * the interface that PluginManager's Notify calls reach through GetPlugin.
 */
#include "app/plugin/plugin_ui_host_protocol.h"

#include <exception>

#include "common/native_path.h"
#include "platform/base/logging.h"

namespace Promotion::plugin {

PluginUiHostProtocol::~PluginUiHostProtocol() { plugin_ = nullptr; }

int PluginUiHostProtocol::Load() {
  if (!LoadModule()) return -1;
  constexpr char kSource[] = "plugin/PluginUiHostProtocol";
  create_plugin_ = reinterpret_cast<CreatePluginFn>(Bind("CreatePlugin", kSource));
  if (!create_plugin_) return -1;
  release_plugin_ = reinterpret_cast<ReleasePluginFn>(Bind("ReleasePlugin", kSource));
  if (!release_plugin_) return -1;
  // A module's failure must not take the viewer with it.
  try {
    // A null return still counts as success; GetPlugin then gives null, and the manager's
    // notifications skip this plug-in.
    plugin_ = static_cast<IUiHostPlugin*>(create_plugin_());
  } catch (const std::exception& error) {
    LOG(ERROR) << kSource << ": CreatePlugin of " << LM::ToNativePath(GetPath()) << " threw: " << error.what();
    return -1;
  } catch (...) {
    LOG(ERROR) << kSource << ": CreatePlugin of " << LM::ToNativePath(GetPath()) << " threw";
    return -1;
  }
  return 0;
}

void PluginUiHostProtocol::Unload() {
  if (plugin_ != nullptr && release_plugin_ != nullptr) {
    try {
      // The interface is released before PluginProtocol::Unload closes the module, because
      // ReleasePlugin was bound from that module.
      release_plugin_(plugin_);
    } catch (...) {
      LOG(ERROR) << "plugin/PluginUiHostProtocol: ReleasePlugin threw";
    }
    plugin_ = nullptr;
  }
  PluginProtocol::Unload();
}

}  // namespace Promotion::plugin
