/*
 * Keeps each loaded plug-in in a map from kind to a map from index to its owned protocol object.
 * ScanFolders lists each folder's modules, sorts them and hands each to AddPlugin, which loads
 * through PluginFactory; lookups return raw pointers into these maps. UnloadByPath empties a slot
 * rather than erasing it, so a later AddPlugin with that kind and index loads again into it. The
 * Notify calls reach only kind 2 objects that hold an interface.
 */
#include "app/plugin/plugin_manager.h"

#include <algorithm>
#include <vector>

#include "app/plugin/plugin_factory.h"
#include "app/plugin/plugin_file_preview_protocol.h"
#include "app/plugin/plugin_ui_host_protocol.h"
#include "common/file_finder.h"
#include "common/path_text.h"
#include "common/profile_service.h"
#include "platform/base/logging.h"

namespace Promotion::plugin {
namespace {

template <typename Call>
void ForEachUiPlugin(const std::map<int, PluginProtocol*>& plugins, Call call) {
  for (const auto& [index, plugin] : plugins) {
    // The copy can hold null entries left by UnloadByPath, which dynamic_cast turns into null; a
    // plug-in whose CreatePlugin returned null is skipped as well.
    auto* host = dynamic_cast<PluginUiHostProtocol*>(plugin);
    if (host != nullptr && host->GetPlugin() != nullptr) call(host->GetPlugin());
  }
}

}  // namespace

PluginManager* PluginManager::GetInstance() {
  static PluginManager manager;
  return &manager;
}

PluginManager::~PluginManager() {
  // Modules stay mapped: code of theirs may still be referenced at exit.
  for (auto& [kind, inner] : plugins_) {
    // Resetting destroys the objects without calling Unload, so no dlclose runs and no kind 2
    // interface is passed to ReleasePlugin.
    for (auto& [index, plugin] : inner) plugin.reset();
  }
  plugins_.clear();
}

void PluginManager::ScanFolders() {
  ScanFolder(L"preview", kPluginFilePreview);
  ScanFolder(L"plugins", kPluginUiHost);
}

void PluginManager::ScanFolder(const std::wstring& subfolder, int kind) {
  ScanFolderAt(LM::CombinePath(ProfileService::GetInstance()->GetProgramFolder(), subfolder), kind);
}

void PluginManager::ScanFolderAt(const std::wstring& folder, int kind) {
  std::vector<std::wstring> paths;
  LM::CFileFinder finder;
  LM::FileFindData data;
  for (bool found = finder.FindFirst(LM::CombinePath(folder, L"*.so"), data); found;
       found = finder.FindNext(data)) {
    if (data.IsDirectory()) continue;
    paths.push_back(LM::CombinePath(folder, data.name));
  }
  // Sorting makes the numbers follow the names, not the finder's order: with "b.so" and "a.so",
  // a.so gets index 0 and b.so index 1.
  std::sort(paths.begin(), paths.end());
  // Numbers start at 0 in each folder, so kinds 1 and 2 can both have an index 0; a module that
  // fails to load still uses up its number.
  for (std::size_t i = 0; i < paths.size(); ++i) AddPlugin(static_cast<int>(i), paths[i].c_str(), kind);
}

PluginProtocol* PluginManager::AddPlugin(int index, const wchar_t* path, int kind) {
  if (path == nullptr) return nullptr;
  auto& inner = plugins_[kind];
  auto found = inner.find(index);
  if (found != inner.end() && found->second) return found->second.get();
  std::unique_ptr<PluginProtocol> plugin = PluginFactory::GetInstance()->Create(index, path, kind);
  PluginProtocol* result = plugin.get();
  // An existing slot emptied by UnloadByPath takes the new result even when it is null; a missing
  // slot is added only for a plug-in that loaded.
  if (found != inner.end()) {
    found->second = std::move(plugin);
  } else if (plugin) {
    inner.emplace(index, std::move(plugin));
  }
  return result;
}

std::map<int, PluginProtocol*> PluginManager::GetPlugins() const {
  std::map<int, PluginProtocol*> copy;
  const auto found = plugins_.find(kPluginUiHost);
  if (found == plugins_.end()) return copy;
  for (const auto& [index, plugin] : found->second) copy.emplace(index, plugin.get());
  return copy;
}

PluginProtocol* PluginManager::GetPlugin(int index, int kind) const {
  // Kinds above 2 always give null, so a kind 3 plug-in is never returned here.
  if (plugins_.empty() || kind > kPluginUiHost) return nullptr;
  const auto inner = plugins_.find(kind);
  if (inner == plugins_.end()) return nullptr;
  const auto found = inner->second.find(index);
  return found != inner->second.end() ? found->second.get() : nullptr;
}

PluginProtocol* PluginManager::GetPreviewPlugin(const wchar_t* path) {
  if (plugins_.empty() || path == nullptr) return nullptr;
  // operator[] adds an empty kind 1 map when none exists; only the lowest-index preview plug-in is
  // ever asked.
  auto& inner = plugins_[kPluginFilePreview];
  if (inner.empty() || !inner.begin()->second) return nullptr;
  auto* preview = dynamic_cast<PluginFilePreviewProtocol*>(inner.begin()->second.get());
  if (preview == nullptr || preview->GetType() != kPluginFilePreview) return nullptr;
  return preview->IsSupportFormat(path) ? preview : nullptr;
}

void PluginManager::UnloadByPath(const wchar_t* path) {
  if (path == nullptr) return;
  for (auto& [kind, inner] : plugins_) {
    for (auto& [index, plugin] : inner) {
      // Every kind is searched and each matching entry is unloaded; its slot stays in the map,
      // holding null.
      if (plugin && plugin->GetPath() == path) {
        plugin->Unload();
        plugin.reset();
      }
    }
  }
}

void PluginManager::NotifyApplication(SOUI::SApplication* app) const {
  ForEachUiPlugin(GetPlugins(), [app](IUiHostPlugin* plugin) {
    plugin->SetApplication(app);
    plugin->OnSkinsLoaded();
  });
}

void PluginManager::NotifyHostCreated(IHostExtension* host) const {
  ForEachUiPlugin(GetPlugins(), [host](IUiHostPlugin* plugin) { plugin->SetHost(host); });
}

void PluginManager::NotifyHostInit() const {
  ForEachUiPlugin(GetPlugins(), [](IUiHostPlugin* plugin) { plugin->OnHostInit(); });
}

void PluginManager::NotifyHostClose() const {
  ForEachUiPlugin(GetPlugins(), [](IUiHostPlugin* plugin) { plugin->OnHostClose(); });
}

}  // namespace Promotion::plugin
