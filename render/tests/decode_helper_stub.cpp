// A stand-in for Lumodecode that misbehaves on purpose, so the tests can show
// that the viewer's side of the helper survives whatever the helper does.
//   stub sleep | spin | allocate | lie | grow | crash   [limit switches]

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/win/os/limited_child.h"
#include "render/decode/decoded_pixels_format.h"

int main(int argc, char** argv) {
  LM::win::ApplyChildLimits(LM::win::ParseChildLimits(argc, argv));
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "sleep") == 0) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  } else if (std::strcmp(mode, "spin") == 0) {
    volatile std::uint64_t counter = 0;
    for (;;) counter = counter + 1;
  } else if (std::strcmp(mode, "allocate") == 0) {
    // Until the address space is spent, then the answer Lumodecode gives.
    for (;;) {
      if (!std::malloc(std::size_t{64} << 20)) return LM::kDecodeHelperOutOfMemory;
    }
  } else if (std::strcmp(mode, "lie") == 0) {
    // A header that promises far more pixels than follow.
    LM::DecodedPixelsHeader header;
    header.width = 4000;
    header.height = 3000;
    return ::write(STDOUT_FILENO, &header, sizeof header) == sizeof header ? 0 : 1;
  } else if (std::strcmp(mode, "grow") == 0) {
    // One pixel to the header pass, a larger picture to the decode, each
    // answer whole in itself.
    bool headerOnly = false;
    for (int i = 2; i < argc; ++i) headerOnly = headerOnly || std::strcmp(argv[i], "--header") == 0;
    LM::DecodedPixelsHeader header;
    header.width = header.height = headerOnly ? 1 : 64;
    header.headerOnly = headerOnly ? 1 : 0;
    if (::write(STDOUT_FILENO, &header, sizeof header) != sizeof header) return 1;
    if (headerOnly) return 0;
    const std::vector<std::uint8_t> rows(std::size_t{64} * 64 * 4, 0x80);
    return ::write(STDOUT_FILENO, rows.data(), rows.size()) == static_cast<ssize_t>(rows.size()) ? 0 : 1;
  } else if (std::strcmp(mode, "crash") == 0) {
    volatile int* nowhere = nullptr;
    return *nowhere;
  }
  return 1;
}
