// A stand-in for Lumodecode that misbehaves on purpose, so the tests can show
// that the viewer's side of the helper survives whatever the helper does.
//   stub sleep | spin | allocate | lie | crash   [limit switches]

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/win/os/limited_child.h"
#include "render/decoded_pixels_format.h"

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
  } else if (std::strcmp(mode, "crash") == 0) {
    volatile int* nowhere = nullptr;
    return *nowhere;
  }
  return 1;
}
