#pragma once
// The loaded plug-ins by kind and number: modules "*.so" in the program
// folder's "preview" (kind 1) and "plugins" (kind 2) folders.

#include <map>
#include <memory>
#include <string>

#include "app/plugin/plugin_protocol.h"

namespace SOUI {
class SApplication;
}

namespace Promotion::plugin {

class IHostExtension;

class PluginManager {
 public:
  // The process-wide manager, made on first use.
  static PluginManager* GetInstance();

  PluginManager() = default;
  // Plug-in objects go without being unloaded: their modules stay mapped.
  ~PluginManager();
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // "preview" as kind 1, then "plugins" as kind 2, in the program folder.
  void ScanFolders();
  void ScanFolder(const std::wstring& subfolder, int kind);
  // The modules of one folder, numbered from 0 in name order.
  void ScanFolderAt(const std::wstring& folder, int kind);
  // The plug-in under (kind, index): loaded when absent; the same object
  // when present. Null when it does not load.
  PluginProtocol* AddPlugin(int index, const wchar_t* path, int kind);
  // Index -> user-interface plug-in (kind 2); the manager keeps them.
  std::map<int, PluginProtocol*> GetPlugins() const;
  PluginProtocol* GetPlugin(int index, int kind) const;
  // The first file-preview plug-in when it accepts the file.
  PluginProtocol* GetPreviewPlugin(const wchar_t* path);
  // Unloads and drops the plug-ins of that module path (compared exactly).
  void UnloadByPath(const wchar_t* path);

  // The host's calls, on every user-interface plug-in in index order.
  void NotifyApplication(SOUI::SApplication* app) const;  // SetApplication, then OnSkinsLoaded
  void NotifyHostCreated(IHostExtension* host) const;     // SetHost
  void NotifyHostInit() const;                            // OnHostInit
  void NotifyHostClose() const;                           // OnHostClose

 private:
  std::map<int, std::map<int, std::unique_ptr<PluginProtocol>>> plugins_;
};

}  // namespace Promotion::plugin
