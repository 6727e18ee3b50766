// Turning a PNG's or BMP's stored pixels reads every size and offset from
// the file: whatever it makes of a file must be a file it takes again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/file_byte_turn.h"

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
  }
  return 0;
}
