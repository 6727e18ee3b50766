// The exported C functions of libResource.so, over one CResourceLibrary for
// the folder the module itself was loaded from.

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/resource/resource_library.h"
#include "platform/resource/resource_module.h"

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The module's own folder, which is the program folder of an installed copy;
// the executable's folder when the loader cannot tell.
std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) && info.dli_fname) {
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) return FolderOf(resolved);
  }
  char exe[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return {};
  return FolderOf(std::string(exe, static_cast<size_t>(length)));
}

const LM::CResourceLibrary& Library() {
  static const LM::CResourceLibrary library(ModuleFolder());
  return library;
}

}  // namespace

extern "C" {

int GetResource(int package, ResourceRecord* record) {
  return Library().GetPackage(package, record) ? 1 : 0;
}

void ResRelease(ResourceRecord* record) { LM::CResourceLibrary::Release(record); }

int ResLoadPicture(const char* name, ResourceRecord* record) {
  return Library().LoadPicture(name ? name : "", record) ? 1 : 0;
}

int ResLoadCursor(int id, ResourceRecord* record, int* hotspotX, int* hotspotY) {
  return Library().LoadCursor(id, record, hotspotX, hotspotY) ? 1 : 0;
}

int ResLoadString(unsigned int id, wchar_t* buffer, int capacity) {
  return Library().LoadString(id, buffer, capacity);
}

int ResCopyAccelerators(int table, ResourceAccel* entries, int capacity) {
  return Library().CopyAccelerators(table, entries, capacity);
}

}  // extern "C"
