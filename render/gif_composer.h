#pragma once
// The frames of an animated GIF as they are meant to play, each a full
// 32-bit picture of the logical screen. FreeImage's own playback mode decodes
// every earlier frame again for each frame it is asked for, so an animation
// took time growing with the square of its frame count; here the raw frames
// are read once and drawn one after another on a single running canvas,
// giving the very same pictures.
//
// The first frame is composed before anything returns, so an animation shows
// at once; the others follow on a thread of the composition's own while the
// first frames play.

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "render/picture_budget.h"

namespace LM {

struct ComposedGif {
  std::vector<std::unique_ptr<fipImage>> frames;
  // Milliseconds; -1 for a frame without a "FrameTime" tag.
  std::vector<int> delays;
};

// The "FrameTime" animation tag of a picture in milliseconds, or -1.
int AnimationFrameTime(FIBITMAP* picture);

// The frames of one GIF, composed in order. Start composes the first frame
// into the caller's slots and leaves the others to a thread; a slot may be
// read once WaitFor said its frame is there. The slots must outlive the
// composition, and are neither resized nor freed while it runs.
class GifComposition {
 public:
  // Null (slots undefined) when the file cannot be opened, has more than
  // maxFrames images, its logical screen is empty, or the composed frames
  // would go beyond the pixel budgets. Otherwise frames and delays hold one
  // slot per image (delay -1 for a frame without a "FrameTime" tag) and the
  // first is composed. Nothing of the caller's source is kept.
  static std::unique_ptr<GifComposition> Start(const PictureSource& source, int maxFrames,
                                               std::vector<std::unique_ptr<fipImage>>& frames,
                                               std::vector<int>& delays);
  // Stops composing and waits for the thread.
  ~GifComposition();
  GifComposition(const GifComposition&) = delete;
  GifComposition& operator=(const GifComposition&) = delete;

  int FrameCount() const { return count_; }
  // Waits until the frame is composed; false when composing ended before it
  // (a frame that could not be made ends the animation there).
  bool WaitFor(int index);
  bool WaitAll() { return WaitFor(count_ - 1); }
  // Frames composed so far.
  int ComposedCount() const;

 private:
  struct State;
  struct Slot {
    fipImage* frame;
    int* delay;
  };
  explicit GifComposition(int count);
  bool ComposeFrame(int index);
  void ComposeRest();

  const int count_;
  std::unique_ptr<State> state_;
  std::vector<Slot> slots_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  int composed_ = 0;
  bool finished_ = false;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

// Called on the composing thread before each frame after the first; lets a
// test hold the composition between two frames. Empty: no gate.
void SetGifComposeGateForTesting(std::function<void(int frame)> gate);

// Every frame of a GIF file or block of memory, composed before it returns.
// Empty when the file cannot be opened, has more than maxFrames images, its
// logical screen is empty, or the composed frames would go beyond the pixel
// budgets. Nothing of the source is kept.
std::optional<ComposedGif> ComposeGif(const PictureSource& source, int maxFrames);

}  // namespace LM
