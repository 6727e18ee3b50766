#pragma once
// Creates and loads the protocol object of a plug-in kind.

#include <memory>

#include "app/plugin/plugin_protocol.h"

namespace Promotion::plugin {

class PluginFactory {
 public:
  // The process-wide factory, made on first use.
  static PluginFactory* GetInstance();

  // A loaded plug-in of kind 1 or 2, or null (other kinds, a null path, a
  // module that is refused, does not load or lacks an export).
  std::unique_ptr<PluginProtocol> Create(int index, const wchar_t* path, int kind) const;
  // An empty, unloaded object of kind 1 or 2; null for other kinds.
  std::unique_ptr<PluginProtocol> Create(int kind) const;
};

}  // namespace Promotion::plugin
