// A resource package: a zip read whole and checked when it is opened, with
// and without a password.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/logging.h"
#include "platform/soui/s_res_provider_zip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every refused package would write a line to the log.
  logging::SetMinLogLevel(logging::LOG_FATAL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* password : {"", "secret"}) {
    SOUI::SResProviderZip* package = new SOUI::SResProviderZip();
    if (package->InitFromMemory(data, size, password)) {
      std::string bytes;
      package->GetRawBuffer(L"xml", L"main", &bytes);
      package->HasResource(L"png", L"icon");
    } else if (package->GetEntryCount() != 0) {
      __builtin_trap();
    }
    package->Release();
  }
  return 0;
}
