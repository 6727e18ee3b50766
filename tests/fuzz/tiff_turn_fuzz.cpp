// A TIFF's turn written with libtiff reads every directory, tag and piece
// of the file: whatever it takes, its check and its write stay within the
// bytes, and the file it writes is one it takes again.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"
#include "render/turns/tiff_turn_write.h"

namespace {

int MemoryFile(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("tiff", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(put);
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The pages are held whole, twice: past the size a fuzzer's memory takes,
  // the roads' budgets refuse the file before any turn.
  LM::MemoryHeaderBytes in(data, size);
  const auto declared = LM::ProbeDeclaredPictures(LM::HeaderFormat::kTiff, in, true);
  if (!declared || declared->largestFrame > (1u << 20) || declared->frames > 64) return 0;
  const int file = MemoryFile(data, size);
  if (file < 0) return 0;
  if (LM::TiffTurnWritable(file)) {
    const int turned = ::memfd_create("turned", MFD_CLOEXEC);
    if (turned >= 0 && LM::WriteTurnedTiff(file, turned, 1)) {
      if (!LM::TiffTurnWritable(turned)) __builtin_trap();
      const int back = ::memfd_create("back", MFD_CLOEXEC);
      if (back >= 0 && !LM::WriteTurnedTiff(turned, back, 3)) __builtin_trap();
      if (back >= 0) ::close(back);
    }
    if (turned >= 0) ::close(turned);
  }
  ::close(file);
  return 0;
}
