#pragma once
// A signature-file extension plug-in: CreateSigExtPlugin and
// DestorySigExtPlugin are bound only; no folder holds such modules.

#include "app/plugin/plugin_protocol.h"

namespace Promotion::plugin {

class PluginSigFileExtProtocol : public PluginProtocol {
 public:
  int Load() override;
  int GetType() const override { return kPluginSigFileExt; }

 private:
  void* create_ = nullptr;
  void* destroy_ = nullptr;
};

}  // namespace Promotion::plugin
