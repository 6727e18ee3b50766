#pragma once
// The frames of a picture Qt's readers decode, held within a memory budget.
// An animation reader composes every frame on a canvas of its own and hands
// out a copy of it, one frame after the other from the first; kept whole, a
// few bytes of file asking for many frames on a middling canvas would take
// a gigabyte. The first frames are kept up to a budget; the others are
// decoded again when shown, by a reader that reads on while the animation
// moves forward and starts over from the first frame for a step back,
// keeping a window of the frames just before the one asked for.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "render/decode/decode_budget.h"
#include "render/shared/image_failure.h"

namespace base {
class RegularFile;
}

namespace LM {

class ComposedFrames;

// Bytes of the first frames kept from the first pass, and of the frames
// decoded again that are kept near the shown one.
constexpr std::uint64_t kHeldFrameBytes = std::uint64_t{96} << 20;
constexpr std::uint64_t kFrameWindowBytes = std::uint64_t{32} << 20;
// An animation's canvas: the reader's canvas, the frame shown and the one
// being read are each of its size (4096 x 4096 at most: 64 MiB each).
constexpr std::uint64_t kMaxAnimationCanvasPixels = std::uint64_t{1} << 24;

// A reader at the first frame of a picture, with the device it reads.
// Animated PNG and WebP files are composed by readers of our own, from
// memory or from the file alike: Qt reads the one as its still picture, and
// composes the other short of the format's rules.
struct FrameReader {
  FrameReader();
  ~FrameReader();

  QByteArray bytes;
  QBuffer buffer;
  QFile file;
  std::unique_ptr<CBudgetedDevice> budgeted;
  QImageReader reader;
  std::unique_ptr<ComposedFrames> composed;
  int next = 0;  // the frame read next
  int composedDelay = 0;  // of the frame `composed` gave last

  bool Exhausted() const { return budgeted && budgeted->Exhausted(); }
  bool Read(QImage* frame);
  bool CanRead();
  bool Animated();
  // The size of every frame the header declares; invalid when unknown.
  QSize DeclaredSize();
  // Milliseconds of the frame read last.
  int Delay();
  // Frames the header declares; 0 when unknown.
  int DeclaredCount();
};

// A reader over bytes in memory (shared, not copied).
std::unique_ptr<FrameReader> ReaderOverBytes(const QByteArray& bytes);
// A reader over an opened file (kept open while the reader lives), cut off
// past `budget` bytes. Null when the file cannot be read.
std::unique_ptr<FrameReader> ReaderOverFile(std::shared_ptr<const base::RegularFile> file, std::uint64_t budget);

class CReaderFrames {
 public:
  // Makes a reader at the first frame, each time called; null when it cannot.
  using Opener = std::function<std::unique_ptr<FrameReader>()>;

  explicit CReaderFrames(std::uint64_t heldBytes = kHeldFrameBytes,
                         std::uint64_t windowBytes = kFrameWindowBytes)
      : heldBudget_(heldBytes), windowBudget_(windowBytes) {}

  // Reads every frame once for its size and delay; fails when nothing can be
  // decoded or the picture is larger than the pixel budgets allow. `open`
  // is kept while frames are left to decode again.
  ImageFailure Load(Opener open);
  // One picture, held.
  bool Hold(QImage picture);
  void Clear();

  int Count() const { return count_; }
  bool Animated() const { return animated_ && count_ > 1; }
  // Milliseconds as the reader gave them, -1 for a frame not read yet;
  // empty for a still picture.
  const std::vector<int>& Delays() const { return delays_; }
  // The frame at `index`, 32-bit with premultiplied alpha; null when it
  // cannot be decoded again or memory runs out.
  QImage Frame(int index);

 private:
  // The first pass of Load.
  ImageFailure ReadAll(FrameReader& reader);
  bool IsHeld(int index) const {
    return index < static_cast<int>(held_.size()) && !held_[static_cast<std::size_t>(index)].isNull();
  }
  // While the held frames play, the reader of the frames decoded again reads
  // one frame a step in time with them, so that the first frame not held
  // costs one decode rather than one for every frame before it.
  void ReadAlong(int index);
  // Reads on from the reader's place to `index`, keeping the frames the
  // window takes; the frame at `index` when `wanted` (else left as read),
  // null when it cannot be read.
  QImage ReadOn(int index, bool wanted);
  // Keeps a frame decoded again, letting go of those farthest from `target`
  // while the window is over its budget.
  void KeepInWindow(int index, const QImage& frame, int target);

  std::uint64_t heldBudget_;
  std::uint64_t windowBudget_;
  Opener open_;
  int count_ = 0;
  bool animated_ = false;
  std::vector<int> delays_;
  std::vector<QImage> held_;  // the first frames
  std::map<int, QImage> window_;
  std::uint64_t windowBytes_ = 0;
  std::unique_ptr<FrameReader> cursor_;
};

}  // namespace LM
