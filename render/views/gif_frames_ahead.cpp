#include "render/views/gif_frames_ahead.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "common/free_image_handles.h"
#include "render/output/job_threads.h"

namespace LM {

struct GifFramesAhead::Shared {
  std::mutex lock;
  std::condition_variable finished;
  std::unique_ptr<GifComposition> composition;
  bool running = false;
  // The frame composed ahead: its index (-1 for none), its copy (null when
  // it could not be made), why not, and its delay.
  int index = -1;
  std::unique_ptr<fipImage> frame;
  ImageFailure failure = ImageFailure::kNone;
  int delay = -1;
};

namespace {

// A copy of the composition's running picture, which changes with its next
// frame; null when memory is short.
std::unique_ptr<fipImage> CopyOfRunningFrame(fipImage* running) {
  if (!running || !running->isValid()) return nullptr;
  FreeImageBitmap copy(FreeImage_Clone(static_cast<FIBITMAP*>(*running)));
  if (!copy) return nullptr;
  auto frame = std::unique_ptr<fipImage>(new (std::nothrow) fipImage);
  if (!frame) return nullptr;
  *frame = copy.release();
  return frame;
}

}  // namespace

GifFramesAhead::GifFramesAhead(std::unique_ptr<GifComposition> composition)
    : count_(composition ? composition->FrameCount() : 0),
      ahead_(composition && std::uint64_t(composition->Width()) * std::uint64_t(composition->Height()) * 4 <=
                                kGifAheadFrameBytes),
      shared_(std::make_shared<Shared>()) {
  shared_->composition = std::move(composition);
  delays_.assign(static_cast<std::size_t>(count_), -1);
}

GifFramesAhead::~GifFramesAhead() = default;

void GifFramesAhead::WaitForJob() const {
  std::unique_lock hold(shared_->lock);
  shared_->finished.wait(hold, [&] { return !shared_->running; });
}

bool GifFramesAhead::Ready(int index) const {
  std::lock_guard hold(shared_->lock);
  return !shared_->running && shared_->index == index && shared_->frame;
}

bool GifFramesAhead::Composing() const {
  std::lock_guard hold(shared_->lock);
  return shared_->running;
}

fipImage* GifFramesAhead::Frame(int index) {
  if (index < 0 || index >= count_ || !shared_->composition) return nullptr;
  if (!ahead_) {
    shown_.reset();
    GifComposition& composition = *shared_->composition;
    fipImage* running = composition.Frame(index);
    failure_ = composition.FrameFailure();
    if (running) delays_[static_cast<std::size_t>(index)] = composition.Delay(index);
    return running;
  }
  WaitForJob();
  std::unique_ptr<fipImage> frame;
  int delay = -1;
  if (shared_->index == index) {
    frame = std::move(shared_->frame);
    failure_ = shared_->failure;
    delay = shared_->delay;
  } else {
    // Out of turn: no job runs, so the composition is this thread's.
    GifComposition& composition = *shared_->composition;
    fipImage* running = composition.Frame(index);
    failure_ = composition.FrameFailure();
    frame = CopyOfRunningFrame(running);
    if (running && !frame) failure_ = ImageFailure::kOutOfMemory;
    delay = composition.Delay(index);
  }
  shared_->index = -1;
  shared_->frame.reset();
  if (!frame) return nullptr;
  // The frame before goes first: at most two are held besides the
  // composition's own.
  shown_ = std::move(frame);
  delays_[static_cast<std::size_t>(index)] = delay;
  return shown_.get();
}

int GifFramesAhead::Delay(int index) const {
  if (index < 0 || index >= count_) return -1;
  return delays_[static_cast<std::size_t>(index)];
}

bool GifFramesAhead::ComposeAhead(int index) {
  if (!ahead_ || index < 0 || index >= count_ || !shared_->composition) return false;
  {
    std::lock_guard hold(shared_->lock);
    if (shared_->running || shared_->index == index) return true;
    shared_->running = true;
    shared_->index = index;
    shared_->frame.reset();
  }
  // The job holds what it composes on: a view that lets the picture go
  // meanwhile leaves the composition to it until it ends.
  const bool started = StartJobThread([shared = shared_, index] {
    std::unique_ptr<fipImage> frame;
    ImageFailure failure = ImageFailure::kOutOfMemory;
    int delay = -1;
    try {
      fipImage* running = shared->composition->Frame(index);
      failure = shared->composition->FrameFailure();
      frame = CopyOfRunningFrame(running);
      if (running && !frame) failure = ImageFailure::kOutOfMemory;
      delay = shared->composition->Delay(index);
    } catch (...) {
      frame.reset();
    }
    {
      std::lock_guard hold(shared->lock);
      shared->frame = std::move(frame);
      shared->failure = failure;
      shared->delay = delay;
      shared->running = false;
    }
    shared->finished.notify_all();
  });
  if (!started) {
    std::lock_guard hold(shared_->lock);
    shared_->running = false;
    shared_->index = -1;
  }
  return started;
}

}  // namespace LM
