#pragma once
// Holds one loaded shared object and frees it when the holder dies.

#include <string>

#include "platform/win/win_types.h"

namespace LM {

// LoadEx flag whose only Linux meaning is "bind symbols on first use". The
// other loader flags (data file, image resource) have no dlopen twin and are
// accepted and ignored.
constexpr DWORD kDontResolveDllReferences = 0x00000001;

class CLibraryModule {
 public:
  CLibraryModule() = default;
  ~CLibraryModule();
  CLibraryModule(const CLibraryModule&) = delete;
  CLibraryModule& operator=(const CLibraryModule&) = delete;

  // A failed load keeps the module already held; a successful one replaces it.
  bool Load(const std::wstring& path);
  bool LoadEx(const std::wstring& path, DWORD flags);
  // False when nothing is held or the loader refuses to unload.
  bool Free();
  void* GetProc(const char* name) const;

  bool IsLoaded() const { return module_ != nullptr; }
  HMODULE Handle() const { return module_; }

 private:
  bool LoadWithMode(const std::wstring& path, int mode);

  HMODULE module_ = nullptr;
};

}  // namespace LM
