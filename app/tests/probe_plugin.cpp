// A user-interface plug-in module for the plug-in tests: every slot the host
// calls appends its slot number to the file named by LUMO_PROBE_LOG. Built
// in three forms: complete, without ReleasePlugin, and with a CreatePlugin
// that throws.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/plugin/i_ui_host_plugin.h"

namespace {

void Record(const char* what) {
  const char* path = std::getenv("LUMO_PROBE_LOG");
  if (path == nullptr) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "%s\n", what);
    std::fclose(log);
  }
}

class Probe : public Promotion::plugin::IUiHostPlugin {
 public:
  void SetHost(Promotion::plugin::IHostExtension* host) override { Record(host ? "1" : "1:null"); }
  void Slot2() override { Record("2"); }
  void Slot3() override { Record("3"); }
  void OnHostInit() override { Record("4"); }
  void Slot5() override { Record("5"); }
  void SetApplication(SOUI::SApplication*) override { Record("6"); }
  void OnSkinsLoaded() override { Record("7"); }
  void Slot8() override { Record("8"); }
  void OnHostClose() override { Record("9"); }
  virtual ~Probe() = default;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* CreatePlugin() {
#ifdef PROBE_THROWING
  throw std::runtime_error("probe refuses");
#else
  Record("created");
  return static_cast<Promotion::plugin::IUiHostPlugin*>(new Probe);
#endif
}

#ifndef PROBE_NO_RELEASE
extern "C" __attribute__((visibility("default"))) void ReleasePlugin(void* plugin) {
  Record("released");
  delete static_cast<Probe*>(static_cast<Promotion::plugin::IUiHostPlugin*>(plugin));
}
#endif

// The file-preview exports, so the same module also loads as kind 1.
extern "C" __attribute__((visibility("default"))) int CreatePreview(int, int, int) { return 7; }
extern "C" __attribute__((visibility("default"))) const wchar_t* GetPluginVersion() { return L"1.2"; }
extern "C" __attribute__((visibility("default"))) bool IsSupportFormat(const wchar_t* path) {
  if (path == nullptr) return false;
  std::size_t n = 0;
  while (path[n] != L'\0') ++n;
  return n > 6 && path[n - 6] == L'.' && path[n - 5] == L'p' && path[n - 1] == L'e';  // ".probe"
}
