#pragma once
// The frames of a playing GIF composed one ahead on a job thread: while a
// frame shows, the next is drawn on the composition's running picture and
// copied, so the frame timer's tick on the window's thread only takes a
// picture that is ready. A frame asked for out of turn (a step back, the
// first one) is composed where it is asked, after any composition under
// way.
//
// The composition is touched by one thread at a time: by the job while one
// runs, else by the window's thread. Held at most: what the composition
// holds, the frame shown and the one composed ahead. A screen whose frame
// is larger than kGifAheadFrameBytes is composed when shown, as before,
// and shown from the running picture itself: two more copies of it would
// outweigh what its composition holds.

#include <FreeImagePlus.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/decode/gif_composer.h"
#include "render/shared/image_failure.h"

namespace LM {

// The largest frame (at 4 bytes a pixel) composed ahead: a 1080p screen's
// is 8 MB.
constexpr std::uint64_t kGifAheadFrameBytes = std::uint64_t{16} << 20;

class GifFramesAhead {
 public:
  explicit GifFramesAhead(std::unique_ptr<GifComposition> composition);
  // A job still composing keeps the composition until it ends.
  ~GifFramesAhead();
  GifFramesAhead(const GifFramesAhead&) = delete;
  GifFramesAhead& operator=(const GifFramesAhead&) = delete;

  int FrameCount() const { return count_; }
  // Frame `index` as it plays, the view's own copy until the next call; the
  // one composed ahead when it is that frame. Null when it cannot be made
  // (FrameFailure says why).
  fipImage* Frame(int index);
  ImageFailure FrameFailure() const { return failure_; }
  // Milliseconds of a frame shown at least once, -1 before.
  int Delay(int index) const;
  // Starts composing `index` on a job thread unless it is composed or being
  // composed already; false when no thread could be had (it is then
  // composed when asked for).
  bool ComposeAhead(int index);
  // Whether frame `index` waits composed, ready to be taken.
  bool Ready(int index) const;
  // Whether a composition runs on a job thread now: asking for a frame
  // would wait for it.
  bool Composing() const;

 private:
  struct Shared;
  // Waits for a composition under way.
  void WaitForJob() const;

  const int count_;
  const bool ahead_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<fipImage> shown_;
  std::vector<int> delays_;
  ImageFailure failure_ = ImageFailure::kNone;
};

}  // namespace LM
