/*
 * Wraps dlopen, dlclose and dlsym around one held handle. Both load calls go through LoadWithMode,
 * which opens the new object before freeing the old one.
 */
#include "common/library_module.h"

#include <dlfcn.h>

#include "common/native_path.h"

namespace LM {

CLibraryModule::~CLibraryModule() { Free(); }

bool CLibraryModule::Load(const std::wstring& path) { return LoadWithMode(path, RTLD_NOW); }

bool CLibraryModule::LoadEx(const std::wstring& path, DWORD flags) {
  return LoadWithMode(path, (flags & kDontResolveDllReferences) ? RTLD_LAZY : RTLD_NOW);
}

bool CLibraryModule::LoadWithMode(const std::wstring& path, int mode) {
  if (path.empty()) return false;
  // RTLD_LOCAL keeps the object's symbols out of the global namespace, so callers reach them only
  // through GetProc.
  void* loaded = dlopen(ToNativePath(path).c_str(), mode | RTLD_LOCAL);
  if (!loaded) return false;
  Free();
  module_ = loaded;
  return true;
}

bool CLibraryModule::Free() {
  // When dlclose fails the handle is kept, so IsLoaded stays true.
  if (!module_ || dlclose(module_) != 0) return false;
  module_ = nullptr;
  return true;
}

void* CLibraryModule::GetProc(const char* name) const {
  if (!module_ || !name) return nullptr;
  return dlsym(module_, name);
}

}  // namespace LM
