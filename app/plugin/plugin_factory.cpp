/*
 * Makes plug-in protocol objects: the one-argument Create picks the class for the kind, and the
 * three-argument Create numbers the object, gives it its path and loads it, returning null on any
 * failure.
 */
#include "app/plugin/plugin_factory.h"

#include "app/plugin/plugin_file_preview_protocol.h"
#include "app/plugin/plugin_ui_host_protocol.h"

namespace Promotion::plugin {

PluginFactory* PluginFactory::GetInstance() {
  static PluginFactory factory;
  return &factory;
}

std::unique_ptr<PluginProtocol> PluginFactory::Create(int kind) const {
  switch (kind) {
    case kPluginFilePreview: return std::make_unique<PluginFilePreviewProtocol>();
    case kPluginUiHost: return std::make_unique<PluginUiHostProtocol>();
    default: return nullptr;
  }
}

std::unique_ptr<PluginProtocol> PluginFactory::Create(int index, const wchar_t* path, int kind) const {
  if (path == nullptr) return nullptr;
  std::unique_ptr<PluginProtocol> plugin = Create(kind);
  if (!plugin) return nullptr;
  plugin->SetIndex(index);
  plugin->SetPath(path);
  // A failed Load may have mapped the module before an export turned out missing, so Unload
  // releases it before the object is dropped.
  if (plugin->Load() != 0) {
    plugin->Unload();
    return nullptr;
  }
  return plugin;
}

}  // namespace Promotion::plugin
