#include "viewer/pipeline/image_provide.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "common/native_path.h"
#include "platform/base/logging.h"
#include "render/views/image_view.h"
#include "viewer/pipeline/internal_files.h"

namespace LM {

namespace {

// The decode of the start-up picture, begun before the window and its
// provider were made.
struct EarlyDecode {
  std::unique_ptr<CImageLoadThread> worker;
  std::wstring path;
  int key = -1;
  std::shared_ptr<CManualResetEvent> completion;
  CImageProvide::FileStamp stamp;
};

EarlyDecode& Early() {
  static EarlyDecode early;
  return early;
}

// Why a read-ahead came back without its picture, when that says nothing of
// the picture: it is decoded again once it is shown.
bool DecodeWhenShown(ImageFailure failure) {
  return failure == ImageFailure::kStillLoading || failure == ImageFailure::kOutOfMemory ||
         failure == ImageFailure::kCancelled || failure == ImageFailure::kMachineBusy;
}

}  // namespace

void CImageProvide::StartEarlyDecode(const std::wstring& path, unsigned shownSide,
                                     IRenderFactorySource* source) {
  DropEarlyDecode();
  if (path.empty()) return;
  EarlyDecode& early = Early();
  early.worker = std::make_unique<CImageLoadThread>(source, WindowBackgroundColor());
  early.path = path;
  early.completion = std::make_shared<CManualResetEvent>();
  // Taken before the decode opens the file: a change after this is seen.
  early.stamp = FileStamp::Of(path);
  early.key =
      early.worker->PostDecode(path, 0, nullptr, early.completion, false, false, shownSide);
}

void CImageProvide::DropEarlyDecode() {
  EarlyDecode& early = Early();
  CWorkThread::EndWithin(std::move(early.worker), kEndWaitMs);
  early = EarlyDecode();
}

bool CImageProvide::EarlyDecodePending() { return Early().worker != nullptr; }

CImageProvide::CImageProvide(IInternalFiles* files, HWND target, IRenderFactorySource* source,
                             COLORREF background)
    : target_(target), files_(files), context_(std::make_unique<QObject>()) {
  for (int i = 0; i < kWorkerCount; ++i) {
    workers_.push_back(std::make_unique<CImageLoadThread>(source, background));
  }
}

CImageProvide::~CImageProvide() {
  // No read-ahead may start on the way out.
  context_.reset();
  // The workers first: none may still be handing a picture over when the
  // entries go. One still decoding is told to stop and left to end on its
  // own: closing the window never waits for a decode.
  for (std::unique_ptr<CImageLoadThread>& worker : workers_) {
    CWorkThread::EndWithin(std::move(worker), kEndWaitMs);
  }
  workers_.clear();
  cache_.clear();
}

CImageProvide::FileStamp CImageProvide::FileStamp::Of(const std::wstring& path) {
  FileStamp stamp;
  struct stat info {};
  if (::stat(ToNativePath(path).c_str(), &info) != 0) return stamp;
  stamp.valid = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

IImageView* CImageProvide::Get(const std::wstring& path, int index, int direction) {
  lastFailure_ = ImageFailure::kNone;
  if (path.empty()) return nullptr;
  // A read-ahead scheduled for the picture before is no longer wanted.
  ++readAheadGeneration_;
  readAheadPending_ = false;
  CImageRequest* entry = Lookup(path, index);
  if (entry && entry->fresh && !entry->inUse && !(entry->stamp == FileStamp::Of(path))) {
    // Read ahead from a file that has been written since: never shown.
    Drop(std::find_if(cache_.begin(), cache_.end(),
                      [entry](const auto& held) { return held.get() == entry; }));
    entry = nullptr;
  }
  if (late_ && late_ != entry) GiveUpLate();
  late_ = nullptr;
  const bool changed = direction != lastDirection_;
  lastDirection_ = direction;
  // Nothing is read ahead before the wanted picture is in hand: its decode
  // has the machine to itself.
  if (!entry) entry = AdoptEarly(path, index);
  if (!entry) {
    entry = PostRequest(path, index);
  } else if (!entry->done && entry->worker) {
    // A read-ahead still waiting goes before the later ones.
    entry->worker->Promote(entry->key);
  }
  for (;;) {
    if (!entry->done) {
      if (!WaitForDecode(*entry)) {
        // Kept for the view, which asks again when its message arrives.
        entry->fresh = false;
        late_ = entry;
        lastFailure_ = ImageFailure::kStillLoading;
        return nullptr;
      }
      TakeResult(*entry);
    }
    if (entry->result || entry->costLimit == 0 || !DecodeWhenShown(entry->failure)) break;
    // A read-ahead that waited for this step, or that the memory held
    // beside the picture shown then did not let through, is decoded now.
    Remove(entry);
    entry = PostRequest(path, index);
  }
  if (!entry->result) {
    lastFailure_ = entry->failure;
    // Not kept: asking again decodes again.
    Remove(entry);
    return nullptr;
  }
  entry->inUse = true;
  entry->fresh = false;
  entry->useSequence = useSequence_++;
  IImageView* view = entry->result.get();
  // A picture decoded before the window existed learns it now (for a
  // decoder's own workers the same window again).
  view->SetHostWindow(target_);
  Trim(changed);
  KeepWithinBudget();
  if (!changed) ScheduleReadAhead(direction);
  return view;
}

bool CImageProvide::WaitForDecode(const CRequest& entry) const {
  // In short slices: the worker reads the header before it decodes, and a
  // camera's photo would hold the window the whole bound for a picture that
  // comes later all the same.
  constexpr auto kSlice = std::chrono::milliseconds(4);
  const bool unbounded = waitMs_ == CManualResetEvent::kInfinite;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs_);
  for (;;) {
    if (entry.completion->IsSet()) return true;
    if (entry.lengthy && entry.lengthy->IsSet()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (!unbounded && left.count() <= 0) return false;
    const auto slice = unbounded ? kSlice : std::min(left, kSlice);
    if (entry.completion->Wait(static_cast<std::uint32_t>(slice.count()))) return true;
  }
}

void CImageProvide::ScheduleReadAhead(int direction) {
  const unsigned generation = ++readAheadGeneration_;
  readAheadPending_ = true;
  if (!QCoreApplication::instance()) {
    ReadAhead(direction);
    return;
  }
  // Two turns of the loop: the paint of the picture just handed out, posted
  // meanwhile, goes before the decodes that would compete with it.
  QTimer::singleShot(0, context_.get(), [this, generation, direction] {
    QTimer::singleShot(0, context_.get(), [this, generation, direction] {
      if (generation == readAheadGeneration_) ReadAhead(direction);
    });
  });
}

void CImageProvide::ReadAhead(int direction) {
  readAheadPending_ = false;
  if (cache_.size() < cacheLimit_ && workersInUse_ > 1) {
    Prefetch(direction, std::min<int>(workersInUse_, static_cast<int>(cacheLimit_) - 1));
  }
}

void CImageProvide::Unuse(IImageView* view) {
  const auto it = Find(view);
  if (it == cache_.end()) return;
  (*it)->inUse = false;
  (*it)->fresh = false;
  if ((*it)->releaseMark) cache_.erase(it);
}

bool CImageProvide::Release(IImageView* view, bool releaseFile) {
  if (!view) return false;
  const auto it = Find(view);
  if (it == cache_.end()) return false;
  // Pending work for the picture is withdrawn; a decode already running
  // ends on its worker with its result dropped (here a file may go while a
  // reader has it open), and nobody waits for it.
  if (releaseFile && !(*it)->done && (*it)->worker) (*it)->worker->Withdraw((*it)->key);
  if ((*it)->done) {
    cache_.erase(it);
    return true;
  }
  (*it)->releaseMark = true;
  return false;
}

bool CImageProvide::OnRequestDone(int key) {
  const auto it = std::find_if(cache_.begin(), cache_.end(),
                               [key](const auto& entry) { return entry->key == key; });
  if (it == cache_.end()) return false;
  TakeResult(**it);
  if ((*it)->releaseMark && !(*it)->inUse) {
    cache_.erase(it);
    return false;
  }
  const bool late = it->get() == late_;
  if (!late) KeepWithinBudget();
  return late;
}

void CImageProvide::GiveUpLate() {
  CImageRequest* entry = late_;
  late_ = nullptr;
  if (!entry) return;
  if (entry->done && !entry->inUse) {
    Remove(entry);
    return;
  }
  // Nobody waits for a decode still running: it is withdrawn, which ends it
  // at once rather than letting it finish for nothing. The entry stays until
  // its worker is done, so that the next picture goes to another worker. A
  // decode still queued is never run and never announced: its entry goes
  // now, or it would hold a place in the cache and its worker for good.
  if (!entry->done && entry->worker && !entry->worker->Withdraw(entry->key)) {
    Remove(entry);
    return;
  }
  entry->releaseMark = true;
}

void CImageProvide::SetFiles(IInternalFiles* files) {
  if (files == files_) return;
  files_ = files;
  ++readAheadGeneration_;
  readAheadPending_ = false;
  for (auto it = cache_.begin(); it != cache_.end();) {
    if ((*it)->fresh && !(*it)->inUse) {
      Drop(it++);
    } else {
      ++it;
    }
  }
}

void CImageProvide::ListReordered() {
  if (!files_) return;
  const int shown = ShownIndex();
  for (auto it = cache_.begin(); it != cache_.end();) {
    int index = -1;
    if (files_->IndexOf((*it)->path, &index) == 0) {
      (*it)->index = index;
      ++it;
    } else if ((*it)->inUse || it->get() == late_) {
      ++it;
    } else {
      Drop(it++);
    }
  }
  // Pictures arrived or went between the shown one and its read-ahead: what
  // no longer lies just ahead gives its place to the new neighbours.
  for (auto it = cache_.begin(); it != cache_.end();) {
    const CImageRequest& entry = **it;
    const int distance =
        lastDirection_ == kForward ? entry.index - shown : shown - entry.index;
    if (entry.fresh && !entry.inUse && &entry != late_ &&
        (distance < 0 || distance >= static_cast<int>(cacheLimit_))) {
      Drop(it++);
    } else {
      ++it;
    }
  }
  const bool showing = std::any_of(cache_.begin(), cache_.end(),
                                   [](const auto& entry) { return entry->inUse; });
  if (showing && !late_) ScheduleReadAhead(lastDirection_);
}

void CImageProvide::ReleaseLoaded() {
  ++readAheadGeneration_;
  readAheadPending_ = false;
  GiveUpLate();
  for (auto it = cache_.begin(); it != cache_.end();) {
    CImageRequest& entry = **it;
    if (entry.inUse) {
      // Still shown: released when the view gives it back.
      entry.releaseMark = true;
      ++it;
    } else if (entry.done || entry.fresh) {
      // A read-ahead of the old list is withdrawn before it is decoded.
      Drop(it++);
    } else {
      // A late picture given up: released when it arrives.
      ++it;
    }
  }
}

void CImageProvide::PurgeUnused() {
  if (late_ && late_->done && !late_->inUse) late_ = nullptr;
  std::erase_if(cache_, [](const auto& entry) { return entry->done && !entry->inUse; });
}

void CImageProvide::RenamePath(const std::wstring& oldPath, const std::wstring& newPath) {
  for (const auto& entry : cache_) {
    if (entry->path == oldPath) entry->path = newPath;
  }
}

CImageProvide::CImageRequest* CImageProvide::Lookup(const std::wstring& path, int index) {
  // Exact paths: names that differ in case are different files here.
  for (const auto& entry : cache_) {
    if (!entry->releaseMark && entry->index == index && entry->path == path) return entry.get();
  }
  return nullptr;
}

CImageProvide::CImageRequest* CImageProvide::PostRequest(const std::wstring& path, int index,
                                                         std::uint64_t costLimit) {
  auto entry = std::make_unique<CImageRequest>(path, index);
  entry->worker = ChooseWorker();
  entry->stamp = FileStamp::Of(path);
  entry->costLimit = costLimit;
  entry->key = entry->worker->PostDecode(path, index, target_, entry->completion, false, false, 0,
                                         costLimit, entry->lengthy);
  entry->fresh = true;
  cache_.push_back(std::move(entry));
  return cache_.back().get();
}

CImageProvide::CImageRequest* CImageProvide::AdoptEarly(const std::wstring& path, int index) {
  EarlyDecode& early = Early();
  if (!early.worker) return nullptr;
  CImageLoadThread* worker = early.worker.get();
  // Kept beyond the workers in use: it only finishes what it holds, and its
  // join waits for the provider's end, never for the UI thread.
  workers_.push_back(std::move(early.worker));
  const bool same = early.path == path && early.stamp.valid && early.stamp == FileStamp::Of(path);
  const EarlyDecode taken = std::move(early);
  early = EarlyDecode();
  if (!same) {
    // Another picture, or the file changed since: never shown. A finished
    // picture goes now, not when the worker next wakes.
    if (!worker->Take(taken.key)) worker->Withdraw(taken.key);
    LOG(INFO) << "Start-up: early decode of " << taken.path << " not used";
    return nullptr;
  }
  LOG(INFO) << "Start-up: open took over the early decode";
  auto entry = std::make_unique<CImageRequest>(path, index);
  entry->worker = worker;
  entry->key = taken.key;
  entry->completion = taken.completion;
  entry->stamp = taken.stamp;
  entry->fresh = true;
  // A decode that outlasts the wait is announced to this provider's window.
  worker->SetFallbackTarget(target_);
  cache_.push_back(std::move(entry));
  return cache_.back().get();
}

CImageLoadThread* CImageProvide::ChooseWorker() {
  CImageLoadThread* oldest = nullptr;
  int lowestKey = 0;
  const int count = std::min<int>(workersInUse_, static_cast<int>(workers_.size()));
  for (int i = 0; i < count; ++i) {
    CImageLoadThread* worker = workers_[i].get();
    bool busy = false;
    for (const auto& entry : cache_) {
      if (entry->worker == worker) {
        busy = true;
        break;
      }
      if (entry->worker && (!oldest || entry->key < lowestKey)) {
        oldest = entry->worker;
        lowestKey = entry->key;
      }
    }
    if (!busy) return worker;
  }
  return oldest ? oldest : workers_.front().get();
}

void CImageProvide::Prefetch(int direction, int count) {
  if (!files_) return;
  // Neighbours are taken to be the size of the shown picture.
  std::uint64_t estimate = 0;
  for (const auto& entry : cache_) {
    if (entry->inUse) estimate = std::max(estimate, BytesOf(*entry));
  }
  std::uint64_t held = 0;
  for (const auto& entry : cache_) held += entry->done ? BytesOf(*entry) : estimate;
  const int shown = ShownIndex();
  for (int k = 1; k <= count && cache_.size() < cacheLimit_; ++k) {
    if (held + estimate > budgetBytes_) return;
    const int index = direction == kForward ? shown + k : shown - k;
    std::wstring path;
    if (index < 0 || files_->GetPathAt(index, &path) != 0 || path.empty() || Lookup(path, index)) {
      continue;
    }
    // What is left beside the pictures held bounds the decode's peak: a
    // neighbour that may take more waits until it is shown.
    PostRequest(path, index, std::max<std::uint64_t>(budgetBytes_ - held, 1));
    held += estimate;
  }
}

int CImageProvide::ShownIndex() const { return files_ ? files_->GetCurrentIndex() : 0; }

bool CImageProvide::IsAhead(const CImageRequest& entry) const {
  const int shown = ShownIndex();
  const int distance = lastDirection_ == kForward ? entry.index - shown : shown - entry.index;
  return distance > 0 && distance < static_cast<int>(cacheLimit_);
}

// Keeps the shown picture and the read-ahead still ahead of it in the
// direction of travel; a change of direction drops the read-ahead. Pictures
// already shown and given back go: the budget serves the ones ahead.
void CImageProvide::Trim(bool changed) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    const CImageRequest& entry = **it;
    if (entry.inUse || &entry == late_ || (entry.fresh && !changed && IsAhead(entry))) {
      ++it;
    } else {
      Drop(it++);
    }
  }
}

// A read-ahead picture that arrived larger than foreseen is let go, the
// farthest first, until the held pictures fit the budget again.
void CImageProvide::KeepWithinBudget() {
  const int shown = ShownIndex();
  while (HeldBytes() > budgetBytes_) {
    auto victim = cache_.end();
    int farthest = -1;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      const CImageRequest& entry = **it;
      if (entry.inUse || !entry.done || !entry.result || &entry == late_) continue;
      const int distance = std::abs(entry.index - shown);
      if (distance > farthest) {
        farthest = distance;
        victim = it;
      }
    }
    if (victim == cache_.end()) return;
    Drop(victim);
  }
}

std::uint64_t CImageProvide::BytesOf(const CImageRequest& entry) {
  if (!entry.result) return 0;
  const int width = entry.result->GetImageWidth();
  const int height = entry.result->GetImageHeight();
  if (width <= 0 || height <= 0) return 0;
  return std::uint64_t(width) * std::uint64_t(height) * 4;
}

std::uint64_t CImageProvide::HeldBytes() const {
  std::uint64_t held = 0;
  for (const auto& entry : cache_) held += BytesOf(*entry);
  return held;
}

std::size_t CImageProvide::ReadAheadCount() const {
  return static_cast<std::size_t>(
      std::count_if(cache_.begin(), cache_.end(), [](const auto& e) { return e->fresh; }));
}

void CImageProvide::Drop(Entries::iterator it) {
  if (it == cache_.end()) return;
  if ((*it)->worker) (*it)->worker->Withdraw((*it)->key);
  if (it->get() == late_) late_ = nullptr;
  cache_.erase(it);
}

void CImageProvide::TakeResult(CImageRequest& entry) {
  if (!entry.worker) return;
  entry.result = entry.worker->Take(entry.key, &entry.failure);
  entry.done = true;
  entry.worker = nullptr;
}

CImageProvide::Entries::iterator CImageProvide::Find(const IImageView* view) {
  return std::find_if(cache_.begin(), cache_.end(),
                      [view](const auto& entry) { return view && entry->result.get() == view; });
}

void CImageProvide::Remove(const CRequest* entry) {
  if (entry == late_) late_ = nullptr;
  std::erase_if(cache_, [entry](const auto& held) { return held.get() == entry; });
}

}  // namespace LM
