#pragma once
// The frames of an animated GIF as they are meant to play, composed on
// demand on one running picture of the logical screen. FreeImage's own
// playback mode decodes every earlier frame again for each frame it is asked
// for, and holding every composed frame costs the screen's size once per
// frame: a few kilobytes of file asking for a thousand one-pixel frames on a
// large screen would take a gigabyte. Here the raw frames are read from the
// file's bytes as they are needed and drawn one after another; the running
// picture is the frame shown, and copies of it taken on the way (within a
// fixed budget) are where a step back starts from.
//
// The running picture holds palette indices when the file's colour tables
// have few enough colours between them (a quarter of the 32-bit size), else
// 32-bit pixels.

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/shared/image_failure.h"
#include "render/decode/picture_budget.h"

namespace LM {

// What the copies of the running picture kept for stepping back may take.
constexpr std::uint64_t kGifCheckpointBytes = std::uint64_t{48} << 20;
// A running picture of 32-bit pixels larger than this is not composed: the
// file is shown as a still picture. One of palette indices is bounded by the
// pixel budget alone.
constexpr std::uint64_t kMaxTrueColourCanvasBytes = std::uint64_t{128} << 20;

// The "FrameTime" animation tag of a picture in milliseconds, or -1.
int AnimationFrameTime(FIBITMAP* picture);

// Frames found on this thread so far using a colour their file never
// declared (an index past their colour table). Such a file is damaged to
// every reader: one that draws some colour there instead only hides it.
int GifColourPastTableCount();

class GifComposition {
 public:
  // Null when the file cannot be opened, has more than maxFrames images, its
  // logical screen is empty, the screen or an image would go beyond the
  // picture budget, what is held would not fit the memory left,
  // or its running picture would be 32-bit and larger than
  // kMaxTrueColourCanvasBytes. The first frame is composed before it
  // returns; when it cannot be, `why` says whether the file is damaged or
  // memory ran out (kNone for the refusals above). The source's bytes are
  // copied: nothing of the caller's is kept.
  static std::unique_ptr<GifComposition> Open(const PictureSource& source, int maxFrames,
                                              std::uint64_t checkpointBytes = kGifCheckpointBytes,
                                              ImageFailure* why = nullptr);
  ~GifComposition();
  GifComposition(const GifComposition&) = delete;
  GifComposition& operator=(const GifComposition&) = delete;

  int FrameCount() const { return count_; }
  int Width() const;
  int Height() const;
  // The running picture showing frame `index`: an 8-bit picture with a
  // palette and a transparency table, or a 32-bit one, transparent where
  // the screen's background shows, tagged with the frame's "FrameTime".
  // It stays the composition's and changes with the next call. Composed
  // forward from the shown frame, or from the nearest kept copy before
  // `index` (the screen's background for the first frames). Null when the
  // frame cannot be made (FrameFailure says why); the next call starts
  // afresh.
  fipImage* Frame(int index);
  // Why the last Frame call made nothing: kOutOfMemory, or kDamaged for a
  // frame the file cannot give; kNone after a frame was made.
  ImageFailure FrameFailure() const { return frameFailure_; }
  // Milliseconds for a frame composed at least once, -1 for one without a
  // "FrameTime" tag or not composed yet.
  int Delay(int index) const;
  // Frames drawn on the running picture so far: what steps have cost.
  std::uint64_t FramesDrawn() const { return drawn_; }
  // Bytes of pixels held now: the running picture, its kept copies and the
  // area saved for a frame that restores what it covered.
  std::uint64_t HeldBytes() const;
  // Frames between two kept copies of the running picture.
  int CheckpointSpacing() const { return spacing_; }

 private:
  struct State;
  explicit GifComposition(int count);
  // Back to the nearest kept copy at or before `index` (at or after the
  // shown frame when going forward).
  void StartFrom(int index);
  void DrawNext();

  const int count_;
  int spacing_ = 1;
  // The frame the running picture shows; -1: the background alone, before
  // the first frame; kNoKnownFrame: anything (after a failed frame).
  int at_ = -1;
  std::uint64_t drawn_ = 0;
  ImageFailure frameFailure_ = ImageFailure::kNone;
  std::vector<int> delays_;
  std::unique_ptr<State> state_;
};

}  // namespace LM
