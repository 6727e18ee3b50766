// The thumbnailer's own read of TIFF pages of two samples a pixel, on any
// bytes: at full size and reduced it answers with a picture of the size it
// promised (its sides swapped where the page is turned a quarter) or a
// refusal, within the time it is given. As in the thumbnailer, no one
// allocation may take more than its address space.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include <QImage>
#include <QSize>

#include "platform/peek/peek_bounds.h"
#include "platform/peek/peek_fit.h"
#include "platform/peek/peek_thumbnail.h"
#include "platform/peek/tiff_two_sample_read.h"
#include "tests/fuzz/fuzz_support.h"

static_assert(LM::kPeekAddressSpaceBytes == std::uint64_t{256} << 20,
              "the allocation bound below is Lumopeek's address space");
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

namespace {

// Full size only for pictures a preview holds whole; the thumbnailer never
// reads a larger one so.
constexpr int kPreviewSide = 256;

bool Promised(const QImage& picture, QSize stored) {
  return picture.size() == stored || picture.size() == stored.transposed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LM::fuzz::ScratchFile file(".tif");
  if (!file.Write(data, size)) return 0;
  const int fd = ::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const QSize stored = LM::TiffTwoSampleSize(fd);
  // The thumbnailer refuses a page past its pixel budget before this read.
  if (stored.isValid() && static_cast<long long>(stored.width()) * stored.height() <= LM::kPeekPixelBudget) {
    for (const int side : {kPreviewSide, 7}) {
      const QSize preview = LM::FitWithin(stored, side);
      if (preview == stored && side != kPreviewSide) continue;
      QImage picture;
      const LM::ReducedReadOutcome outcome =
          LM::ReadTiffTwoSample(fd, preview, &picture, std::optional<long>(LM::kPeekCpuMilliseconds));
      if (outcome == LM::ReducedReadOutcome::kRead && !Promised(picture, preview)) __builtin_trap();
      if (outcome == LM::ReducedReadOutcome::kNotThisFormat) __builtin_trap();
    }
  }
  ::close(fd);
  return 0;
}
