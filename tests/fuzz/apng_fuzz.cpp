// The APNG decoder rewraps each frame as a PNG of its own and composes it on
// the canvas; offsets, sizes and sequence numbers all come from the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QByteArray>

#include "render/frames/apng_frames.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Decode(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                   static_cast<qsizetype>(size));
  std::vector<LM::ApngFrame> frames;
  if (!LM::DecodeApngFrames(bytes, &frames)) {
    if (!frames.empty()) __builtin_trap();
    return;
  }
  if (frames.empty() || frames.size() > static_cast<std::size_t>(LM::kApngMaxFrames)) {
    __builtin_trap();
  }
  const QSize canvas = frames.front().image.size();
  for (const LM::ApngFrame& frame : frames) {
    if (frame.image.size() != canvas || frame.image.format() != QImage::Format_ARGB32) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Decode(data, size);
  // Once more with the checksums right, so mutations reach past them.
  const std::vector<std::uint8_t> fixed = LM::fuzz::WithPngChecksumsFixed(data, size);
  if (!fixed.empty() && !std::equal(fixed.begin(), fixed.end(), data)) {
    Decode(fixed.data(), fixed.size());
  }
  return 0;
}
