#pragma once
// A user-interface plug-in ("plugins" folder): CreatePlugin and
// ReleasePlugin, both required. A successful Load holds the interface that
// CreatePlugin returned; Unload hands it to ReleasePlugin, then frees the
// module.

#include "app/plugin/i_ui_host_plugin.h"
#include "app/plugin/plugin_protocol.h"

namespace Promotion::plugin {

class PluginUiHostProtocol : public PluginProtocol {
 public:
  ~PluginUiHostProtocol() override;
  int Load() override;
  int GetType() const override { return kPluginUiHost; }
  void Unload() override;

  IUiHostPlugin* GetPlugin() const { return plugin_; }

 private:
  IUiHostPlugin* plugin_ = nullptr;
  CreatePluginFn create_plugin_ = nullptr;
  ReleasePluginFn release_plugin_ = nullptr;
};

}  // namespace Promotion::plugin
