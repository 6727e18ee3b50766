// The animated WebP reader walks the container's chunks, rewraps each
// frame's bitstream as a still file and composes it on the canvas; offsets,
// sizes and chunk lengths all come from the file.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QImage>

#include "render/frames/webp_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                   static_cast<qsizetype>(size));
  constexpr int kMaxFrames = 64;
  const auto frames = LM::OpenWebpFrames(bytes, kMaxFrames);
  if (!frames) return 0;
  const QSize canvas = frames->CanvasSize();
  if (frames->FrameCount() < 1 || frames->FrameCount() > kMaxFrames) __builtin_trap();
  // A canvas past what a test may allocate is only walked, never drawn.
  if (static_cast<std::int64_t>(canvas.width()) * canvas.height() > (std::int64_t{1} << 22)) return 0;
  QImage shown;
  int delay = 0;
  for (int i = 0; i < frames->FrameCount() && frames->Read(&shown, &delay); ++i) {
    if (shown.size() != canvas || shown.format() != QImage::Format_ARGB32) __builtin_trap();
  }
  return 0;
}
