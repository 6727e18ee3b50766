#pragma once
// A shared object loaded at run time, with the loader's reason when it could
// not be. Loaded objects stay for the life of the process: code of theirs may
// still be on a stack or hold Qt objects when their user goes away.

#include <filesystem>
#include <string>

namespace base {

class SharedLibrary {
 public:
  // Loads with every symbol bound now and none made global. Empty with the
  // reason in `error` when the file is missing, not a regular file, or the
  // loader refuses it.
  static SharedLibrary Open(const std::filesystem::path& path, std::string* error);

  bool IsLoaded() const { return handle_ != nullptr; }
  // Null when the object has no such symbol.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace base
