#pragma once
// A plug-in module of one kind: loads it, binds its exports by name and
// releases it again.
//
// Only modules nobody else could have planted are loaded: a regular file
// (not a link) owned by the user or by root and writable by neither group
// nor others, in a folder that passes the same test. Anything else is
// skipped and logged.

#include <string>

namespace Promotion::plugin {

enum PluginKind {
  kPluginBase = 0,
  kPluginFilePreview = 1,
  kPluginUiHost = 2,
  kPluginSigFileExt = 3,
};

class PluginProtocol {
 public:
  PluginProtocol() = default;
  virtual ~PluginProtocol();
  PluginProtocol(const PluginProtocol&) = delete;
  PluginProtocol& operator=(const PluginProtocol&) = delete;

  // 0 on success, -1 on failure.
  virtual int Load();
  virtual int GetType() const { return kPluginBase; }
  // Releases the module; the handle is kept, so a second Unload does nothing
  // harmful but nothing more either.
  virtual void Unload();

  void SetPath(const wchar_t* path) { path_ = path != nullptr ? path : L""; }
  void SetIndex(int index) { index_ = index; }
  const std::wstring& GetPath() const { return path_; }
  int GetIndex() const { return index_; }
  void* module() const { return module_; }

 protected:
  // Checks the module and its folder, then dlopen(RTLD_NOW | RTLD_LOCAL).
  // False (logged) when it is refused or does not load.
  bool LoadModule();
  // The export, or null with the loader's reason logged.
  void* Bind(const char* name, const char* source);

 private:
  void* module_ = nullptr;
  bool unloaded_ = false;
  std::wstring path_;
  int index_ = -1;
};

// Whether a module at the path may be loaded (the ownership and permission
// rules above); the reason goes to the log when not.
bool IsTrustedModule(const std::wstring& path);

}  // namespace Promotion::plugin
