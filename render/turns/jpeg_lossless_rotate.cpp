#include "render/turns/jpeg_lossless_rotate.h"

#include <turbojpeg.h>

#include <cstdlib>
#include <memory>

#include "render/shared/exif_orientation.h"
#include "platform/picture_header/jpeg_segments.h"
#include "render/turns/jpeg_restart_interval.h"

namespace LM {

namespace {

struct TjCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct TjFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// Tag values 1 to 8 as the transform's operations.
constexpr int kOperationOf[9] = {TJXOP_NONE,   TJXOP_NONE,       TJXOP_HFLIP,
                                 TJXOP_ROT180, TJXOP_VFLIP,      TJXOP_TRANSPOSE,
                                 TJXOP_ROT90,  TJXOP_TRANSVERSE, TJXOP_ROT270};

}  // namespace

std::optional<std::string> TransformJpegBlocks(std::string_view jpeg, int orientation) {
  if (orientation < 1 || orientation > 8 || jpeg.empty()) return std::nullopt;
  std::unique_ptr<void, TjCloser> handle(tjInitTransform());
  if (!handle) return std::nullopt;
  tjtransform transform{};
  transform.op = kOperationOf[orientation];
  // Exact or nothing: partial edge blocks are never trimmed. Progressive files
  // stay progressive; the transform writes baseline otherwise.
  transform.options = TJXOPT_PERFECT | (IsProgressiveJpeg(jpeg) ? TJXOPT_PROGRESSIVE : 0);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const int result =
      tjTransform(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.data()),
                  static_cast<unsigned long>(jpeg.size()), 1, &out, &outSize, &transform, 0);
  std::unique_ptr<unsigned char, TjFree> owned(out);
  if (result != 0 || !out || outSize == 0) return std::nullopt;
  std::string moved(reinterpret_cast<const char*>(out), outSize);
  // The transform drops the restart markers; they are put back at the
  // source's interval, or the blocks are not moved at all.
  const unsigned interval = JpegRestartInterval(jpeg);
  if (interval == 0 || JpegRestartInterval(moved) == interval) return moved;
  return WithJpegRestartInterval(moved, interval);
}

std::optional<JpegTurn> TurnJpegLossless(std::string_view jpeg, int quarterTurns) {
  const int stored = ReadJpegOrientation(jpeg);
  const int wanted = OrientationAfterTurn(stored, quarterTurns);
  if (wanted == stored) return JpegTurn{std::string(jpeg), false};
  if (wanted == kOrientationUpright) {
    if (auto tagged = WithJpegOrientation(jpeg, wanted)) return JpegTurn{std::move(*tagged), false};
    return std::nullopt;
  }

  // Moving the blocks to stand upright, then the tag back to upright.
  if (auto moved = TransformJpegBlocks(jpeg, wanted)) {
    if (ReadJpegOrientation(*moved) == kOrientationUpright)
      return JpegTurn{std::move(*moved), true};
    if (auto upright = WithJpegOrientation(*moved, kOrientationUpright)) {
      return JpegTurn{std::move(*upright), true};
    }
  }
  if (auto tagged = WithJpegOrientation(jpeg, wanted)) return JpegTurn{std::move(*tagged), false};
  return std::nullopt;
}

}  // namespace LM
