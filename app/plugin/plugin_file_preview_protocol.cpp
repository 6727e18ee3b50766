/*
 * Binds a file-preview module's three exports after PluginProtocol has loaded it, and forwards
 * calls to them; each wrapper gives a fixed fallback when its export is not bound.
 */
#include "app/plugin/plugin_file_preview_protocol.h"

namespace Promotion::plugin {

int PluginFilePreviewProtocol::Load() {
  if (!LoadModule()) return -1;
  constexpr char kSource[] = "plugin/PluginFilePreviewProtocol";
  // Binding stops at the first missing export; exports bound before it stay set, but the -1 makes
  // the factory unload the module.
  create_preview_ = reinterpret_cast<CreatePreviewFn>(Bind("CreatePreview", kSource));
  if (!create_preview_) return -1;
  get_plugin_version_ = reinterpret_cast<GetPluginVersionFn>(Bind("GetPluginVersion", kSource));
  if (!get_plugin_version_) return -1;
  is_support_format_ = reinterpret_cast<IsSupportFormatFn>(Bind("IsSupportFormat", kSource));
  return is_support_format_ ? 0 : -1;
}

int PluginFilePreviewProtocol::CreatePreview(int a, int b, int c) const {
  return create_preview_ ? create_preview_(a, b, c) : -1;
}

std::wstring PluginFilePreviewProtocol::GetPluginVersion() const {
  const wchar_t* version = get_plugin_version_ ? get_plugin_version_() : nullptr;
  // A null return from the module becomes an empty string instead of being used to build one.
  return version != nullptr ? version : L"";
}

bool PluginFilePreviewProtocol::IsSupportFormat(const wchar_t* path) const {
  return is_support_format_ != nullptr && is_support_format_(path);
}

}  // namespace Promotion::plugin
