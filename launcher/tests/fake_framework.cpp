// A stand-in viewer library: its entry writes how it was called to the file
// named by LUMO_FAKE_FRAMEWORK_RECORD, one "name=value" line each, and
// reports a failed start when LUMO_FAKE_FRAMEWORK_FAIL is set.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/imagebox_main.h"
#include "common/native_path.h"

namespace {

std::string OwnFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ImageboxMain), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  return path.substr(0, path.rfind('/'));
}

std::string WorkingFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

}  // namespace

extern "C" HRESULT ImageboxMain(HINSTANCE instance, const wchar_t* path) {
  const char* record = std::getenv("LUMO_FAKE_FRAMEWORK_RECORD");
  if (!record) return E_FAIL;
  FILE* out = std::fopen(record, "w");
  if (!out) return E_FAIL;
  const char* recover = std::getenv("RECOVER_VERSION");
  std::fprintf(out, "path_null=%d\n", path == nullptr ? 1 : 0);
  std::fprintf(out, "path=%s\n", path ? LM::ToNativePath(path).c_str() : "");
  std::fprintf(out, "instance_null=%d\n", instance == nullptr ? 1 : 0);
  std::fprintf(out, "folder=%s\n", OwnFolder().c_str());
  std::fprintf(out, "cwd=%s\n", WorkingFolder().c_str());
  std::fprintf(out, "recover=%s\n", recover ? recover : "(unset)");
  std::fclose(out);
  return std::getenv("LUMO_FAKE_FRAMEWORK_FAIL") ? E_FAIL : S_OK;
}
