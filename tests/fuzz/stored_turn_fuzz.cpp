// Turning a PNG's, BMP's, netpbm or Targa picture's stored pixels reads every size and offset from
// the file: whatever it makes of a file must be a file it takes again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/turns/file_byte_turn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  for (const int quarterTurns : {1, 2, 3}) {
    if (const auto png = LM::TurnPngBytes(file, quarterTurns)) {
      if (!LM::TurnPngBytes(*png, 4 - quarterTurns)) __builtin_trap();
    }
    if (const auto bmp = LM::TurnBmpBytes(file, quarterTurns)) {
      const auto back = LM::TurnBmpBytes(*bmp, 4 - quarterTurns);
      // Back where it was, it takes the original's bytes again.
      if (!back || back->size() != file.size()) __builtin_trap();
    }
    if (const auto tga = LM::TurnTgaBytes(file, quarterTurns)) {
      if (!LM::TurnTgaBytes(*tga, 4 - quarterTurns)) __builtin_trap();
    }
    if (const auto pnm = LM::TurnPnmBytes(file, quarterTurns)) {
      const auto back = LM::TurnPnmBytes(*pnm, 4 - quarterTurns);
      // Written in the netpbm spelling, turned back it reads the same again.
      const auto again = back ? LM::TurnPnmBytes(*back, 0) : std::nullopt;
      if (!again || *again != *back) __builtin_trap();
    }
  }
  return 0;
}
