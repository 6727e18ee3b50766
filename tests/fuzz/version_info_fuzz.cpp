// The version texts of a file: its ELF section table is walked with every
// offset, size and count taken from the file. The reader only reads paths.

#include <cstddef>
#include <cstdint>

#include "common/file_version_info.h"
#include "common/native_path.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LM::fuzz::ScratchFile file(".so");
  if (!file.Write(data, size)) return 0;
  LM::CFileVersionInfo info;
  if (info.Open(LM::FromNativePath(file.Path()))) {
    info.GetFileVersion();
    info.GetProductName();
  } else if (info.IsOpen()) {
    __builtin_trap();
  }
  return 0;
}
