/*
 * Loads a shared object with dlopen after std::filesystem confirms a regular file, and looks
 * symbols up with dlsym. No destructor is declared, so the handle is never closed.
 */
#include "platform/base/shared_library.h"

#include <dlfcn.h>

#include <system_error>

namespace base {

SharedLibrary SharedLibrary::Open(const std::filesystem::path& path, std::string* error) {
  SharedLibrary library;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) {
    if (error) *error = path.string() + ": not a regular file";
    return library;
  }
  library.handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library.handle_ && error) {
    // dlerror can return null; a fixed reason is used then.
    const char* reason = ::dlerror();
    *error = reason ? reason : "the loader refused it";
  }
  return library;
}

void* SharedLibrary::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace base
