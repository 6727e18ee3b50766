// The open request another process sends the running viewer. The record is
// all the receiver checks before the window opens the path, so what decodes
// must keep its promises: a known kind, a path without NUL, a kind-2 path
// that is absolute, and a record that encodes back to the same request.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/open_file_copy_data.h"

using LM::OpenFileCopyData;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OpenFileCopyData request;
  if (!OpenFileCopyData::Decode(data, size, &request)) return 0;
  if (request.kind != OpenFileCopyData::kOpenStartupFile &&
      request.kind != OpenFileCopyData::kOpenCarriedPath) {
    __builtin_trap();
  }
  if (request.path.find(L'\0') != std::wstring::npos) __builtin_trap();
  if (request.kind == OpenFileCopyData::kOpenCarriedPath &&
      (request.path.empty() || request.path.front() != L'/')) {
    __builtin_trap();
  }
  const std::vector<BYTE> again = request.Encode();
  OpenFileCopyData back;
  if (again.empty() || !OpenFileCopyData::Decode(again.data(), again.size(), &back) ||
      back.kind != request.kind || back.path != request.path) {
    __builtin_trap();
  }
  return 0;
}
