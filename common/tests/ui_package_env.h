#pragma once
// Shared set-up of the UI package tests: one Qt application for the whole
// program, the language texts read from the source tree, and a toolkit
// application over one package folder with the drawn pictures beside it, as
// the packed package will hold them.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <pugixml.hpp>

#include "common/lang_manager.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_res_provider_files.h"

namespace ui_test {

namespace fs = std::filesystem;

inline const char* const kPackages[] = {"viewer", "config", "updater"};
inline const char* const kLanguages[] = {"Chinese", "English"};

inline fs::path PackageDir(const std::string& package) {
  return fs::path(LUMO_UI_SOURCE_DIR) / package;
}
inline fs::path ArtDir(const std::string& package) {
  return fs::path(LUMO_ART_OUTPUT_DIR) / package;
}

inline void EnsureQtApp() {
  static int argc = 1;
  static char name[] = "res_ui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// Loads the language index and bundles from the source tree once, then
// makes `language` current.
inline bool UseLanguage(const std::string& language) {
  static bool loaded = LM::CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", fs::path(LUMO_LANG_SOURCE_DIR).wstring() + L"/");
  if (!loaded) return false;
  LM::SetCurrentLanguage(language);
  return true;
}

// A toolkit application whose resources are the package folder, with the
// drawn pictures added first so the init tables find them.
inline std::unique_ptr<SOUI::SApplication> MakePackageApp(const std::string& package) {
  EnsureQtApp();
  auto app = std::make_unique<SOUI::SApplication>(nullptr, nullptr);
  app->SetStringResolver([](const std::wstring& key) { return LM::GetLangText(key); });
  SOUI::SAutoRefPtr<SOUI::SResProviderFiles> art(new SOUI::SResProviderFiles, false);
  if (art->Init(ArtDir(package).wstring())) app->AddResProvider(art, nullptr);
  SOUI::SAutoRefPtr<SOUI::SResProviderFiles> files(new SOUI::SResProviderFiles, false);
  if (!files->Init(PackageDir(package).wstring())) return nullptr;
  app->AddResProvider(files);
  return app;
}

inline std::vector<fs::path> XmlFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The values of every attribute and text of the document.
inline void CollectValues(const pugi::xml_node& node, std::vector<std::string>* values) {
  for (pugi::xml_attribute attr : node.attributes()) values->push_back(attr.value());
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata) values->push_back(child.value());
    else if (child.type() == pugi::node_element) CollectValues(child, values);
  }
}

}  // namespace ui_test
