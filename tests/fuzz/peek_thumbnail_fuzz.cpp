// The thumbnailer on a picture file it is handed: the MNG frame size, the
// reduced PNG and BMP reads and the icon directory it reads itself, and
// Qt's readers behind them, must answer or refuse, and a refusal leaves no
// output behind. Within Lumopeek's own bounds: its time, which the readers
// weigh their pace against, and its address space, past which an
// allocation fails there (the program refuses) where the fuzzer would
// report it. A sanitizer's own mappings leave no room for the address-space
// limit itself, so no one allocation may be larger instead.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <QCoreApplication>

#include "platform/peek/peek_bounds.h"
#include "platform/peek/peek_thumbnail.h"
#include "tests/fuzz/fuzz_support.h"

static_assert(LM::kPeekAddressSpaceBytes == std::uint64_t{256} << 20,
              "the allocation bound below is Lumopeek's address space");
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "peek_thumbnail_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  static LM::fuzz::ScratchFile file(".mng");
  if (!file.Write(data, size)) return 0;
  const std::filesystem::path output = std::filesystem::path(file.Folder()) / "preview.png";
  std::filesystem::remove(output);
  // As the program runs it: on the one thread of Qt's pool, with its
  // message handler, from its arguments.
  std::string input = file.Path(), preview = output.string();
  char option[] = "-s", side[] = "32";
  char* peekArgv[] = {name, option, side, input.data(), preview.data(), nullptr};
  LM::StartPeekDeadline(LM::kPeekCpuMilliseconds);
  const LM::PeekResult result = LM::RunPeek(5, peekArgv);
  if (result != LM::PeekResult::kWritten && std::filesystem::exists(output)) __builtin_trap();
  return 0;
}
