/*
 * Loads a kind 3 module and binds its two exports as untyped addresses, failing with -1 when
 * either one is missing; nothing here calls them.
 */
#include "app/plugin/plugin_sig_file_ext_protocol.h"

namespace Promotion::plugin {

int PluginSigFileExtProtocol::Load() {
  if (!LoadModule()) return -1;
  constexpr char kSource[] = "plugin/PluginSigFileExtProtocol";
  create_ = Bind("CreateSigExtPlugin", kSource);
  if (!create_) return -1;
  destroy_ = Bind("DestorySigExtPlugin", kSource);
  return destroy_ ? 0 : -1;
}

}  // namespace Promotion::plugin
