#include "render/views/image_rescale_loader.h"

#include <FreeImagePlus.h>

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <cstdlib>
#include <system_error>
#include <utility>

#include "common/bitmap_scale.h"
#include "common/free_image_handles.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_api.h"
#include "render/views/zoom_levels.h"

namespace LM {

namespace {

// Size of a side at a zoom level; 0 (a rescale that cannot be done) when it
// does not fit an int.
int ScaledSide(unsigned side, int level) {
  double scaled = side * ZoomLevelTable[level];
  if (!(scaled < 2147483647.0)) return 0;
  return static_cast<int>(scaled);
}

}  // namespace

bool ScaledCopySuits(int copyWidth, int copyHeight, const RECT& destination) {
  const LONG width = destination.right - destination.left;
  const LONG height = destination.bottom - destination.top;
  return copyWidth + 1 >= width && copyHeight + 1 >= height;
}

std::uint64_t DefaultCopyBudget() {
  std::uint64_t area = std::uint64_t{1920} * 1080;
  // Screens may be asked on the UI thread only.
  const QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app && QThread::currentThread() == app->thread()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QSize size = screen->size() * screen->devicePixelRatio();
      if (size.width() > 0 && size.height() > 0) {
        area = std::uint64_t(size.width()) * std::uint64_t(size.height());
      }
    }
  }
  return 2 * area;
}

ImageRescaleLoader::ImageRescaleLoader() : copyBudget_(DefaultCopyBudget()) {}

ImageRescaleLoader::~ImageRescaleLoader() { Shutdown(); }

ImageRescaleLoader& ImageRescaleLoader::Instance() {
  // Never destroyed: its worker is joined by Shutdown while the library is
  // still fully loaded, and nothing may join a thread from a library
  // destructor.
  static ImageRescaleLoader* loader = new ImageRescaleLoader;
  return *loader;
}

std::uint64_t ImageRescaleLoader::SetSource(std::shared_ptr<const fipImage> source,
                                            const std::wstring& path) {
  std::shared_ptr<const fipImage> dropped;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    ClearLocked();
    dropped = std::exchange(source_, std::move(source));
    sourceTicket_ = ++lastTicket_;
    path_ = path;
    ticket = sourceTicket_;
  }
  LetGoOnWorker(std::move(dropped));
  return ticket;
}

void ImageRescaleLoader::ReleaseSource(std::uint64_t ticket) {
  std::shared_ptr<const fipImage> dropped;
  {
    std::lock_guard lock(mutex_);
    if (ticket == 0 || ticket != sourceTicket_) return;
    ClearLocked();
    dropped = std::move(source_);
    source_.reset();
    sourceTicket_ = 0;
    path_.clear();
  }
  LetGoOnWorker(std::move(dropped));
}

void ImageRescaleLoader::LetGoOnWorker(std::shared_ptr<const fipImage> picture) {
  if (!picture) return;
  // Only the last holder's drop frees it: a picture the view holds on is
  // not waited for by the worker.
  if (IsWorkerRunning()) {
    std::lock_guard lock(mutex_);
    letGo_.push_back(std::move(picture));
    WakeLocked();
  }
}

void ImageRescaleLoader::Request(int level, int currentLevel, const std::wstring& path) {
  if (level < kLowestZoomLevel || level > kHighestZoomLevel) return;
  {
    std::lock_guard lock(mutex_);
    if (!source_ || jobs_.count(level) != 0) return;
    auto job = std::make_shared<Job>();
    job->level = level;
    job->requestedAt = currentLevel;
    job->width = ScaledSide(source_->getWidth(), level);
    job->height = ScaledSide(source_->getHeight(), level);
    job->path = path;
    if (currentLevel != currentLevel_) direction_ = currentLevel > currentLevel_ ? 1 : -1;
    currentLevel_ = currentLevel;
    // A copy the budget cannot hold is not made: the picture itself is drawn,
    // only the part on screen.
    if (copyBudget_ != 0 &&
        std::uint64_t(job->width) * std::uint64_t(job->height) > copyBudget_) {
      return;
    }
    jobs_[level] = std::move(job);
    KeepWithinBudgetLocked();
    WakeLocked();
  }
  StartWorkerIfNeeded();
}

void ImageRescaleLoader::Prune(int level) {
  std::lock_guard lock(mutex_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    auto next = std::next(it);
    if (it->first < level - 1 || it->first > level + 1) RetireLocked(it);
    it = next;
  }
  KeepNearLocked();
  WakeLocked();
}

void ImageRescaleLoader::Clear() {
  std::lock_guard lock(mutex_);
  ClearLocked();
}

std::shared_ptr<const fipImage> ImageRescaleLoader::GetScaledImage(int level,
                                                                   const std::wstring& path) const {
  std::lock_guard lock(mutex_);
  auto found = jobs_.find(level);
  if (found == jobs_.end()) return nullptr;
  const Job& job = *found->second;
  if (job.path != path || !job.done || !job.image || !job.image->isValid()) return nullptr;
  return job.image;
}

std::shared_ptr<const fipImage> ImageRescaleLoader::GetScaledImageFor(
    int level, const std::wstring& path, const RECT& destination) const {
  auto copy = GetScaledImage(level, path);
  if (!copy) return nullptr;
  if (!ScaledCopySuits(static_cast<int>(copy->getWidth()), static_cast<int>(copy->getHeight()),
                       destination)) {
    return nullptr;
  }
  return copy;
}

std::shared_ptr<const fipImage> ImageRescaleLoader::NearestScaledImageFor(
    const std::wstring& path, const RECT& destination) const {
  std::lock_guard lock(mutex_);
  // Levels ascend with the copies' size: the first that suits is the nearest.
  for (const auto& [level, job] : jobs_) {
    if (job->path != path || !job->done || !job->image || !job->image->isValid()) continue;
    if (ScaledCopySuits(static_cast<int>(job->image->getWidth()),
                        static_cast<int>(job->image->getHeight()), destination)) {
      return job->image;
    }
  }
  return nullptr;
}

void ImageRescaleLoader::SetCopyBudget(std::uint64_t pixels) {
  std::lock_guard lock(mutex_);
  copyBudget_ = pixels;
  KeepWithinBudgetLocked();
}

std::uint64_t ImageRescaleLoader::CopyBudget() const {
  std::lock_guard lock(mutex_);
  return copyBudget_;
}

std::uint64_t ImageRescaleLoader::QueuedPixels() const {
  std::lock_guard lock(mutex_);
  std::uint64_t pixels = 0;
  for (const auto& [level, job] : jobs_) pixels += std::uint64_t(job->width) * std::uint64_t(job->height);
  return pixels;
}

std::uint64_t ImageRescaleLoader::HeldPixels() const {
  std::lock_guard lock(mutex_);
  std::uint64_t pixels = 0;
  for (const auto& [level, job] : jobs_) {
    if (job->done && job->image) pixels += std::uint64_t(job->width) * std::uint64_t(job->height);
  }
  return pixels;
}

int ImageRescaleLoader::HeldCopies() const {
  std::lock_guard lock(mutex_);
  int copies = 0;
  for (const auto& [level, job] : jobs_) copies += job->done && job->image ? 1 : 0;
  return copies;
}

// A zoom draws from one copy (or from the picture itself); a copy kept for
// every level passed on the way would hold several pictures' worth for one
// on screen.
void ImageRescaleLoader::KeepNearLocked() {
  const auto current = jobs_.find(currentLevel_);
  const bool currentReady = current != jobs_.end() && current->second->done;
  // The one finished copy besides the current level's that stays: the
  // neighbour ahead once the current copy is ready, else the nearest one,
  // which the paint uses meanwhile.
  int ahead = currentLevel_ + (direction_ < 0 ? -1 : 1);
  if (!currentReady) {
    int nearest = -1;
    for (const auto& [level, job] : jobs_) {
      if (level == currentLevel_ || !job->done) continue;
      if (nearest < 0 || std::abs(level - currentLevel_) < std::abs(nearest - currentLevel_)) nearest = level;
    }
    ahead = nearest;
  }
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    auto next = std::next(it);
    const int level = it->first;
    // Copies still being made are Prune's to drop.
    const bool keep = level == currentLevel_ || !it->second->done || level == ahead;
    if (!keep) RetireLocked(it);
    it = next;
  }
}

void ImageRescaleLoader::KeepWithinBudgetLocked() {
  if (copyBudget_ == 0) return;
  for (;;) {
    std::uint64_t pixels = 0;
    auto farthest = jobs_.end();
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
      pixels += std::uint64_t(it->second->width) * std::uint64_t(it->second->height);
      if (it->first == currentLevel_) continue;
      // Of two equally far, the larger copy goes.
      if (farthest == jobs_.end() ||
          std::abs(it->first - currentLevel_) >= std::abs(farthest->first - currentLevel_)) {
        farthest = it;
      }
    }
    if (pixels <= copyBudget_ || farthest == jobs_.end()) return;
    RetireLocked(farthest);
  }
}

void ImageRescaleLoader::Shutdown() {
  {
    std::lock_guard workerLock(workerMutex_);
    if (worker_.joinable()) {
      stop_.store(true);
      {
        std::lock_guard lock(mutex_);
        WakeLocked();
      }
      worker_.join();
      stop_.store(false);
    }
  }
  std::lock_guard lock(mutex_);
  ClearLocked();
  letGo_.clear();
  source_.reset();
  sourceTicket_ = 0;
  path_.clear();
  currentLevel_ = 0;
  direction_ = 0;
  wake_ = false;
  targetWindow_.store(nullptr);
}

bool ImageRescaleLoader::IsWorkerRunning() const {
  std::lock_guard workerLock(workerMutex_);
  return worker_.joinable();
}

void ImageRescaleLoader::SetJobDoneHook(JobDoneHook hook) {
  std::lock_guard lock(mutex_);
  jobDoneHook_ = std::move(hook);
}

std::vector<int> ImageRescaleLoader::QueuedLevels() const {
  std::lock_guard lock(mutex_);
  std::vector<int> levels;
  for (const auto& [level, job] : jobs_) levels.push_back(level);
  return levels;
}

std::vector<int> ImageRescaleLoader::PendingLevels() const {
  std::lock_guard lock(mutex_);
  std::vector<int> levels;
  for (const auto& [level, job] : jobs_) {
    if (!job->done) levels.push_back(level);
  }
  return levels;
}

bool ImageRescaleLoader::HasSource() const {
  std::lock_guard lock(mutex_);
  return source_ != nullptr;
}

int ImageRescaleLoader::CurrentLevel() const {
  std::lock_guard lock(mutex_);
  return currentLevel_;
}

void ImageRescaleLoader::StartWorkerIfNeeded() {
  std::lock_guard workerLock(workerMutex_);
  if (worker_.joinable()) return;
  try {
    worker_ = std::thread([this] { WorkerLoop(); });
  } catch (const std::system_error& error) {
    // No thread to be had (memory is short): no copies are made, the
    // picture itself is drawn; the next request tries again.
    LOG(WARNING) << "Pre-scaling thread not started: " << error.what();
  }
}

void ImageRescaleLoader::WorkerLoop() {
  while (!stop_.load()) {
    // Let go at the end of the round, outside the lock.
    std::vector<std::shared_ptr<const fipImage>> letGo;
    std::shared_ptr<Job> job;
    std::shared_ptr<const fipImage> source;
    {
      std::unique_lock lock(mutex_);
      letGo.swap(letGo_);
      job = PickJobLocked();
      if (!job) {
        if (letGo.empty()) {
          wakeEvent_.wait(lock, [this] { return wake_ || stop_.load(); });
          wake_ = false;
        }
        continue;
      }
      source = source_;
    }
    letGo.clear();

    // The source is never changed once handed over, only replaced, so the
    // scaling reads it without the lock and the UI thread never waits for it.
    std::shared_ptr<const fipImage> copy;
    if (source && source->isValid()) copy = Rescale(*source, job->width, job->height);

    JobReport report;
    report.level = job->level;
    report.scaled = copy != nullptr;
    JobDoneHook hook;
    bool notify = false;
    {
      std::lock_guard lock(mutex_);
      hook = jobDoneHook_;
      if (job->retired) {
        report.scaled = false;
      } else {
        job->image = std::move(copy);
        job->done = true;
        notify = job->level == currentLevel_;
      }
    }
    if (notify) {
      if (HWND target = targetWindow_.load()) {
        report.noticePosted =
            PostMessage(target, WM_PAINT, static_cast<WPARAM>(report.level), 0) != FALSE;
      }
    }
    if (hook) hook(report);
  }
}

std::shared_ptr<ImageRescaleLoader::Job> ImageRescaleLoader::PickJobLocked() const {
  // The level on screen first; then the highest level still open.
  if (auto urgent = jobs_.find(currentLevel_); urgent != jobs_.end() && !urgent->second->done) {
    return urgent->second;
  }
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
    if (!it->second->done) return it->second;
  }
  return nullptr;
}

void ImageRescaleLoader::RetireLocked(std::map<int, std::shared_ptr<Job>>::iterator job) {
  job->second->retired = true;
  // A copy is made only by the worker, which lets it go.
  if (job->second->image) letGo_.push_back(std::move(job->second->image));
  jobs_.erase(job);
}

void ImageRescaleLoader::ClearLocked() {
  while (!jobs_.empty()) RetireLocked(jobs_.begin());
  WakeLocked();
}

void ImageRescaleLoader::WakeLocked() {
  wake_ = true;
  wakeEvent_.notify_all();
}

std::shared_ptr<const fipImage> ImageRescaleLoader::Rescale(const fipImage& source, int width,
                                                            int height) {
  if (width <= 0 || height <= 0) return nullptr;
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
      kMaxScaledCopyPixels) {
    return nullptr;
  }
  // FreeImage_Rescale only reads its input; fipImage offers no const access.
  FIBITMAP* input = const_cast<fipImage&>(source);
  // Refused when memory is short: the picture itself is drawn instead.
  FreeImageBitmap scaled(RescaleBitmap(input, width, height, FILTER_CATMULLROM));
  if (!scaled) return nullptr;
  try {
    auto copy = std::make_shared<fipImage>();
    *copy = scaled.release();
    return copy;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace LM
