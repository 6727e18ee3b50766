/*
 * Opens plug-in modules with dlopen after IsTrustedModule has checked the file and its folder,
 * looks up exports with dlsym, and closes modules with dlclose; a subclass's Load calls
 * LoadModule, then Bind for each export it needs.
 */
#include "app/plugin/plugin_protocol.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/native_path.h"
#include "common/path_text.h"
#include "platform/base/logging.h"

namespace Promotion::plugin {
namespace {

bool SafeOwnerAndMode(const struct stat& st) {
  // Root or the effective user may own the entry; even then, a group- or other-writable mode bit
  // refuses it.
  const bool owner = st.st_uid == ::geteuid() || st.st_uid == 0;
  return owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool IsTrustedModule(const std::wstring& path) {
  const std::string native = LM::ToNativePath(path);
  struct stat file {};
  // lstat does not follow links, so a symbolic link fails S_ISREG and is refused.
  if (::lstat(native.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
    LOG(WARNING) << "Plug-in skipped, not a regular file: " << native;
    return false;
  }
  if (!SafeOwnerAndMode(file)) {
    LOG(WARNING) << "Plug-in skipped, writable by others or owned by another user: " << native;
    return false;
  }
  std::wstring folder;
  std::wstring separator;
  std::wstring name;
  LM::SplitAtLastBackslash(path, folder, separator, name);
  // With no separator found the folder checked is "."; an empty folder part before a separator is
  // checked as "/".
  if (separator.empty()) folder = L".";
  if (folder.empty()) folder = L"/";
  struct stat dir {};
  // The folder is read with stat, which follows links, and must be a directory that passes the
  // same owner and mode test.
  if (::stat(LM::ToNativePath(folder).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || !SafeOwnerAndMode(dir)) {
    LOG(WARNING) << "Plug-in skipped, its folder is writable by others or owned by another user: " << native;
    return false;
  }
  return true;
}

PluginProtocol::~PluginProtocol() { index_ = -1; }

int PluginProtocol::Load() { return LoadModule() ? 0 : -1; }

void PluginProtocol::Unload() {
  if (module_ != nullptr && !unloaded_) {
    ::dlclose(module_);
    unloaded_ = true;
  }
}

bool PluginProtocol::LoadModule() {
  if (path_.empty() || !IsTrustedModule(path_)) return false;
  const std::string native = LM::ToNativePath(path_);
  ::dlerror();
  module_ = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) {
    const char* reason = ::dlerror();
    LOG(ERROR) << "Plug-in " << native << " failed to load: " << (reason ? reason : "unknown");
    return false;
  }
  // Clearing the flag lets Unload close a module that was loaded again after an earlier Unload.
  unloaded_ = false;
  return true;
}

void* PluginProtocol::Bind(const char* name, const char* source) {
  if (module_ == nullptr) return nullptr;
  ::dlerror();
  void* symbol = ::dlsym(module_, name);
  if (symbol == nullptr) {
    const char* reason = ::dlerror();
    LOG(ERROR) << source << ": " << name << " failed, error: " << (reason ? reason : "null export");
  }
  return symbol;
}

}  // namespace Promotion::plugin
