/*
 * Hands out decoded pictures for a file list, keeping a small cache of requests that a fixed set
 * of worker threads decode. Get looks up or posts a request, waits a bounded time for it, pins the
 * result as in use and reads ahead in the direction of travel; the view gives pictures back with
 * Unuse and Release. Each entry carries flags: done once the worker's result is taken, inUse while
 * shown, fresh to shield new read-ahead from trimming, and releaseMark to drop the entry once it
 * is free. late_ points at a request the view stopped waiting for, which OnRequestDone reports
 * when it finishes.
 */
#include "viewer/image_provide.h"

#include <algorithm>

#include "render/image_view.h"
#include "viewer/internal_files.h"

namespace LM {

CImageProvide::CImageProvide(IInternalFiles* files, HWND target, IRenderFactorySource* source,
                             COLORREF background)
    : target_(target), files_(files) {
  // kWorkerCount workers are built up front, each with the same render source and background.
  for (int i = 0; i < kWorkerCount; ++i) {
    workers_.push_back(std::make_unique<CImageLoadThread>(source, background));
  }
}

CImageProvide::~CImageProvide() {
  // The workers first: none may still be handing a picture over when the
  // entries go.
  workers_.clear();
  cache_.clear();
}

// A change of direction skips read-ahead for this call and lets Trim evict fresh entries too. A
// cache miss also posts workersInUse_ - 1 neighbours, so each worker in use gets a request. A
// failed decode is removed rather than cached.
IImageView* CImageProvide::Get(const std::wstring& path, int index, int direction) {
  lastFailure_ = ImageFailure::kNone;
  if (path.empty()) return nullptr;
  CImageRequest* entry = Lookup(path, index);
  // An earlier late request for another picture is dropped, or marked for dropping while it still
  // loads or is shown.
  if (late_ && late_ != entry) GiveUpLate();
  late_ = nullptr;
  const bool changed = direction != lastDirection_;
  lastDirection_ = direction;
  currentIndex_ = index;
  if (!entry) {
    entry = PostRequest(path, index);
    if (!changed && workersInUse_ != 1) Prefetch(direction, workersInUse_ - 1);
  }
  if (!entry->done) {
    if (!entry->completion->Wait(waitMs_)) {
      // Kept for the view, which asks again when its message arrives.
      entry->fresh = false;
      late_ = entry;
      lastFailure_ = ImageFailure::kStillLoading;
      return nullptr;
    }
    TakeResult(*entry);
  }
  if (!entry->result) {
    lastFailure_ = entry->failure;
    // Not kept: asking again decodes again.
    Remove(entry);
    return nullptr;
  }
  entry->inUse = true;
  entry->useSequence = useSequence_++;
  IImageView* view = entry->result.get();
  // Trimming after pinning keeps the picture being returned from being evicted.
  Trim(changed);
  Unpin();
  if (cache_.size() < cacheLimit_ && !changed && workersInUse_ != 0) {
    Prefetch(direction, workersInUse_);
  }
  return view;
}

// A view the cache does not hold is ignored; a marked entry is erased once given back.
void CImageProvide::Unuse(IImageView* view) {
  const auto it = Find(view);
  if (it == cache_.end()) return;
  (*it)->inUse = false;
  (*it)->fresh = false;
  if ((*it)->releaseMark) cache_.erase(it);
}

// releaseFile goes to the first worker. A finished entry is erased and true returned; one still
// loading is only marked and false returned.
bool CImageProvide::Release(IImageView* view, bool releaseFile) {
  if (!view) return false;
  const auto it = Find(view);
  if (it == cache_.end()) return false;
  if (releaseFile) workers_.front()->ReleaseFile((*it)->path);
  if ((*it)->done) {
    cache_.erase(it);
    return true;
  }
  (*it)->releaseMark = true;
  return false;
}

// Returns true only when the finished request is the one the view stopped waiting for; a marked,
// unused entry is erased instead.
bool CImageProvide::OnRequestDone(int key) {
  const auto it = std::find_if(cache_.begin(), cache_.end(),
                               [key](const auto& entry) { return entry->key == key; });
  if (it == cache_.end()) return false;
  TakeResult(**it);
  if ((*it)->releaseMark && !(*it)->inUse) {
    cache_.erase(it);
    return false;
  }
  return it->get() == late_;
}

void CImageProvide::GiveUpLate() {
  CImageRequest* entry = late_;
  late_ = nullptr;
  if (!entry) return;
  if (entry->done && !entry->inUse) {
    Remove(entry);
  } else {
    entry->releaseMark = true;
  }
}

void CImageProvide::ReleaseLoaded() {
  GiveUpLate();
  for (auto it = cache_.begin(); it != cache_.end();) {
    CImageRequest& entry = **it;
    if (!entry.result) {
      ++it;
    } else if (entry.done && !entry.inUse) {
      it = cache_.erase(it);
    } else {
      // Still shown: released when the view gives it back.
      entry.releaseMark = true;
      ++it;
    }
  }
}

void CImageProvide::PurgeUnused() {
  // late_ is cleared first, so it never points at an erased entry.
  if (late_ && late_->done && !late_->inUse) late_ = nullptr;
  std::erase_if(cache_, [](const auto& entry) { return entry->done && !entry->inUse; });
}

void CImageProvide::RenamePath(const std::wstring& oldPath, const std::wstring& newPath) {
  // Keeps entries for renamed files reachable by Lookup.
  for (const auto& entry : cache_) {
    if (entry->path == oldPath) entry->path = newPath;
  }
}

CImageProvide::CImageRequest* CImageProvide::Lookup(const std::wstring& path, int index) {
  // Exact paths: names that differ in case are different files here.
  for (const auto& entry : cache_) {
    // Marked entries are skipped, so a given-up request is never reused.
    if (!entry->releaseMark && entry->index == index && entry->path == path) return entry.get();
  }
  return nullptr;
}

CImageProvide::CImageRequest* CImageProvide::PostRequest(const std::wstring& path, int index) {
  auto entry = std::make_unique<CImageRequest>(path, index);
  entry->worker = ChooseWorker();
  entry->key = entry->worker->PostDecode(path, index, target_, entry->completion, false, false);
  entry->fresh = true;
  cache_.push_back(std::move(entry));
  return cache_.back().get();
}

// Returns the first in-use worker that no pending entry holds. When all are busy, it falls back to
// the worker of the lowest key seen during the scan, or else the first worker.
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
  for (int k = 1; k <= count; ++k) {
    const int index = direction == kForward ? currentIndex_ + k : currentIndex_ - k;
    std::wstring path;
    if (files_->GetPath(index, &path) == 0 && !path.empty() && !Lookup(path, index)) {
      PostRequest(path, index);
    }
  }
}

// Evicts the finished, unused entry with the lowest useSequence, one at a time, until the cache
// fits. The limit is the full one after a direction change, where fresh entries may go too, and
// one less otherwise, where they are spared. With a limit of 4 and no change, five entries fall to
// three if enough are evictable. Stops when nothing is evictable.
void CImageProvide::Trim(bool changed) {
  const std::size_t limit = changed ? cacheLimit_ : cacheLimit_ - 1;
  while (cache_.size() > limit) {
    auto victim = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      const CImageRequest& entry = **it;
      if (entry.inUse || !entry.done || (entry.fresh && !changed)) continue;
      if (victim == cache_.end() || entry.useSequence < (*victim)->useSequence) victim = it;
    }
    if (victim == cache_.end()) return;
    cache_.erase(victim);
  }
}

void CImageProvide::Unpin() {
  // Only when trimming left the cache over its limit do fresh entries lose their shield, for the
  // next Trim.
  if (cache_.size() <= cacheLimit_) return;
  for (const auto& entry : cache_) entry->fresh = false;
}

void CImageProvide::TakeResult(CImageRequest& entry) {
  // A null worker means the result was already taken, so a second call does nothing; clearing it
  // frees the worker for ChooseWorker.
  if (!entry.worker) return;
  entry.result = entry.worker->Take(entry.key, &entry.failure);
  entry.done = true;
  entry.worker = nullptr;
}

CImageProvide::Entries::iterator CImageProvide::Find(const IImageView* view) {
  // A null view never matches, so entries without a result are not found.
  return std::find_if(cache_.begin(), cache_.end(),
                      [view](const auto& entry) { return view && entry->result.get() == view; });
}

void CImageProvide::Remove(const CRequest* entry) {
  if (entry == late_) late_ = nullptr;
  std::erase_if(cache_, [entry](const auto& held) { return held.get() == entry; });
}

}  // namespace LM
