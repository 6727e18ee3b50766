#pragma once
// A file-preview plug-in ("preview" folder): CreatePreview, GetPluginVersion
// and IsSupportFormat, all three required.

#include <string>

#include "app/plugin/plugin_protocol.h"

namespace Promotion::plugin {

class PluginFilePreviewProtocol : public PluginProtocol {
 public:
  int Load() override;
  int GetType() const override { return kPluginFilePreview; }

  // -1 when not bound.
  int CreatePreview(int a, int b, int c) const;
  // Empty when not bound or null.
  std::wstring GetPluginVersion() const;
  // False when not bound.
  bool IsSupportFormat(const wchar_t* path) const;

 private:
  using CreatePreviewFn = int (*)(int, int, int);
  using GetPluginVersionFn = const wchar_t* (*)();
  using IsSupportFormatFn = bool (*)(const wchar_t*);
  CreatePreviewFn create_preview_ = nullptr;
  GetPluginVersionFn get_plugin_version_ = nullptr;
  IsSupportFormatFn is_support_format_ = nullptr;
};

}  // namespace Promotion::plugin
