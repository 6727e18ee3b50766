#pragma once
// Background pre-scaling: scaled copies of the shown picture, prepared ahead
// of time for the zoom levels around the one on screen, on one worker thread
// per process.
//
// The FreeImage picture hands a private copy over (SetSource), asks for
// levels as the zoom target moves (Request, Prune) and draws from the results
// (GetScaledImageFor). When the copy for the level being shown is ready, the
// worker posts WM_PAINT (wParam = the level, lParam = 0) to the target window;
// a handle that is no longer a window is dropped.
//
// Lifetime: the process-wide loader (Instance) starts its worker on the first
// Request and stops and joins it in Shutdown, which the library calls when its
// last factory object is destroyed, never from a library destructor. A later
// Request starts a new worker.
//
// Copies are handed out shared: a picture being drawn on the UI thread stays
// valid even when another thread clears or prunes its job meanwhile.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/win_types.h"

class fipImage;

namespace LM {

// Pictures of this many pixels or more get copies only up to level 25 (2.5x).
constexpr std::uint64_t kLargePicturePixels = 0x80000;
constexpr int kLargePictureLevelLimit = 26;
// One scaled copy may hold at most this many pixels (128 MiB at 32 bits); a
// larger one counts as a rescale FreeImage could not perform, and the picture
// itself is drawn at that level.
constexpr std::uint64_t kMaxScaledCopyPixels = std::uint64_t{1} << 25;

// Whether a copy of this size may stand in for the picture when drawn into the
// destination: only a copy at least as large (one pixel of rounding allowed)
// keeps the picture sharp; a smaller one would be shown enlarged.
bool ScaledCopySuits(int copyWidth, int copyHeight, const RECT& destination);

// Twice the primary screen's area in device pixels (twice 1920 x 1080 when no
// screen can be asked): the copies kept for one picture never hold more.
std::uint64_t DefaultCopyBudget();

class ImageRescaleLoader {
 public:
  // What the worker did with one job; for tests and diagnostics.
  struct JobReport {
    int level = -1;
    bool scaled = false;        // a copy was made (false: rescale failed)
    bool noticePosted = false;  // WM_PAINT went to the target window
  };
  using JobDoneHook = std::function<void(const JobReport&)>;

  ImageRescaleLoader();
  // Stops and joins the worker; for loaders other than the process-wide one.
  ~ImageRescaleLoader();
  ImageRescaleLoader(const ImageRescaleLoader&) = delete;
  ImageRescaleLoader& operator=(const ImageRescaleLoader&) = delete;

  // The process-wide loader, created on first use and never destroyed.
  static ImageRescaleLoader& Instance();

  // Takes the picture and the file it came from; every job of the previous
  // picture is dropped. The picture is shared, not copied: the caller never
  // changes it afterwards, it replaces it (and hands the new one over).
  // Returns a ticket that names this source in ReleaseSource.
  std::uint64_t SetSource(std::shared_ptr<const fipImage> source, const std::wstring& path);
  // Drops the jobs, the source and the path, but only while the ticket's
  // source is still the current one: a picture released late must not empty
  // the loader of the picture shown after it.
  void ReleaseSource(std::uint64_t ticket);
  // Queues a copy for the level (0 to 41) and makes currentLevel the level
  // being shown. Nothing without a source, when the level is queued already
  // or when its copy alone is beyond the copy budget. Queued copies together
  // stay within the budget: the ones farthest from the level shown go first.
  void Request(int level, int currentLevel, const std::wstring& path);
  // Drops every job outside level - 1 to level + 1, and every finished copy
  // but the few KeepNear holds.
  void Prune(int level);
  // Drops every job.
  void Clear();
  // The finished copy for exactly this level of this file, else null.
  std::shared_ptr<const fipImage> GetScaledImage(int level, const std::wstring& path) const;
  // As GetScaledImage, but only when the copy suits the destination.
  std::shared_ptr<const fipImage> GetScaledImageFor(int level, const std::wstring& path,
                                                    const RECT& destination) const;
  // The smallest finished copy of this file that suits the destination, or
  // null: while a zoom moves between levels the nearest ready one serves.
  std::shared_ptr<const fipImage> NearestScaledImageFor(const std::wstring& path,
                                                        const RECT& destination) const;

  // Pixels all queued copies may hold together; 0 lifts the bound. By
  // default twice the primary screen's area (DefaultCopyBudget).
  void SetCopyBudget(std::uint64_t pixels);
  std::uint64_t CopyBudget() const;
  // Pixels of the queued copies together.
  std::uint64_t QueuedPixels() const;
  // Pixels of the finished copies held now, and how many they are. After a
  // Prune, the loader holds the copy of the level on screen and at most one
  // more finished copy: the neighbour the zoom is moving towards, or, while
  // the level on screen has none yet, the copy nearest to it, which the
  // paint uses meanwhile.
  std::uint64_t HeldPixels() const;
  int HeldCopies() const;

  // Window that receives the ready notice; null sends none.
  void SetTargetWindow(HWND window) { targetWindow_.store(window); }
  HWND TargetWindow() const { return targetWindow_.load(); }

  // Stops and joins the worker and drops jobs, source, path and target.
  void Shutdown();
  bool IsWorkerRunning() const;

  // Called on the worker thread after each job, outside every lock.
  void SetJobDoneHook(JobDoneHook hook);

  // Levels queued now, ascending (done or not).
  std::vector<int> QueuedLevels() const;
  // Levels queued and not finished yet, ascending.
  std::vector<int> PendingLevels() const;
  bool HasSource() const;
  int CurrentLevel() const;

 private:
  struct Job {
    int level = -1;
    int requestedAt = -1;
    int width = 0;
    int height = 0;
    std::wstring path;
    std::shared_ptr<const fipImage> image;
    bool done = false;
    bool retired = false;  // taken out of the map; its result is thrown away
  };

  void StartWorkerIfNeeded();
  void WorkerLoop();
  std::shared_ptr<Job> PickJobLocked() const;
  void RetireLocked(std::map<int, std::shared_ptr<Job>>::iterator job);
  void ClearLocked();
  void WakeLocked();
  void KeepWithinBudgetLocked();
  void KeepNearLocked();
  static std::shared_ptr<const fipImage> Rescale(const fipImage& source, int width, int height);
  // Hands pictures dropped by the caller to the worker, which lets them go:
  // unmapping a camera photo and its copies, hundreds of megabytes, held
  // the window's thread a tenth of a second and more. Without a worker
  // they go here.
  void LetGoOnWorker(std::shared_ptr<const fipImage> picture);

  mutable std::mutex mutex_;
  std::condition_variable wakeEvent_;
  bool wake_ = false;
  std::map<int, std::shared_ptr<Job>> jobs_;
  std::shared_ptr<const fipImage> source_;
  // Sources and copies dropped, let go on the worker.
  std::vector<std::shared_ptr<const fipImage>> letGo_;
  std::uint64_t sourceTicket_ = 0;
  std::uint64_t lastTicket_ = 0;
  std::wstring path_;
  int currentLevel_ = 0;
  // -1, 0 or 1: the way the level on screen last moved.
  int direction_ = 0;
  std::uint64_t copyBudget_;
  JobDoneHook jobDoneHook_;

  std::atomic<bool> stop_{false};
  std::atomic<HWND> targetWindow_{nullptr};

  mutable std::mutex workerMutex_;  // guards starting and joining the worker
  std::thread worker_;
};

}  // namespace LM
