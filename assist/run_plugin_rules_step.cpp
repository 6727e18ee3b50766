/*
 * Reads the plug-in server setting and runs the rule bundler on its base address with the caller's
 * cancel flag, but only when the setting is set.
 */
#include "assist/run_plugin_rules_step.h"

#include "assist/plugins_cfg_bundler.h"
#include "common/service_servers.h"

namespace LM::assist {

void RunPluginRulesStep(const std::atomic<bool>* cancel) {
  const ServerBase server = PluginServer();
  if (server.setting != ServerSetting::kSet) return;  // logged by the reader
  PluginsCfgBundler().Start(server.base, cancel);
}

}  // namespace LM::assist
