#pragma once
// The image view's cache of decoded pictures. It hands the view the render
// library's image view object for a path and index of the folder list,
// posts decode requests to its loader workers, waits (with a bound) for the
// one it needs, reads ahead in the direction of travel once the wanted
// picture is in hand, evicts pictures no longer shown and takes late results
// when WM_IMAGE_REQUEST_DONE arrives. A picture whose decode outlasted the
// wait is kept for the view, which asks again once the message says it is
// there. UI thread only.
//
// Read-ahead pictures are held only while they lie ahead of the shown one in
// the direction of travel, while the folder list is the same, and while the
// decoded pictures held stay within the read-ahead budget; a read-ahead
// picture whose file changed on disk since it was asked for is decoded again.
// A neighbour whose decode may take more memory at its peak than the budget
// leaves beside the shown picture (a decode helper's file, its decoder's
// picture and the copies) is not read ahead: it waits until it is stepped
// to. A decode nobody wants any more (a read-ahead left behind, a picture
// withdrawn, every decode once the provider ends) is cancelled, which kills
// a decode helper working for it at once.
//
// The picture the viewer was started with may be decoding before any
// provider exists (StartEarlyDecode); the first provider to ask for a picture
// takes that decode over when it asks for the same path and the file is
// still the one decoded, and withdraws it otherwise.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/win_types.h"
#include "render/shared/image_failure.h"
#include "viewer/pipeline/image_load_thread.h"

class QObject;

namespace LM {

class IImageView;
class IInternalFiles;

class CImageProvide {
 public:
  enum Direction { kBackward = 1, kForward = 2 };

  // How long Get waits for a decode. Only a picture this quick comes with
  // the step itself; a longer one is shown when it arrives, and the window
  // meanwhile answers the user (a step away, a close) at once. Below the
  // tenth of a second past which a window seems to hang.
  static constexpr std::uint32_t kGetWaitMs = 90;
  // How long ending a provider (or the early decode) waits for a worker
  // inside a decode before leaving it to end on its own.
  static constexpr std::uint32_t kEndWaitMs = 500;
  static constexpr int kWorkerCount = 2;
  // Both workers decode, and a read-ahead asks for this many neighbours.
  static constexpr int kWorkersInUse = 2;
  // The shown picture and the read-ahead ones.
  static constexpr std::size_t kCacheLimit = 3;
  // Decoded pixels (4 bytes each) the cache may hold for reading ahead; the
  // shown picture alone may exceed it, but then nothing is read ahead.
  static constexpr std::uint64_t kReadAheadBudgetBytes = 256ull << 20;

  // Tells a file rewritten in place from the one read ahead.
  struct FileStamp {
    bool valid = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
    static FileStamp Of(const std::wstring& path);
  };

  class CRequest {
   public:
    CRequest(std::wstring requestPath, int requestIndex)
        : path(std::move(requestPath)),
          index(requestIndex),
          completion(std::make_shared<CManualResetEvent>()),
          lengthy(std::make_shared<CManualResetEvent>()) {}
    virtual ~CRequest() = default;
    CRequest(const CRequest&) = delete;
    CRequest& operator=(const CRequest&) = delete;

    std::wstring path;
    int index;
    int key = -1;
    bool inUse = false;
    // Release the picture as soon as its request completes; invisible to
    // lookups meanwhile.
    bool releaseMark = false;
    // Not evicted by a trim unless the direction changed.
    bool fresh = false;
    int useSequence = -1;
    // The worker holding the request; null once the result was taken.
    CImageLoadThread* worker = nullptr;
    std::shared_ptr<CManualResetEvent> completion;
    // Set by the worker once the header tells of a decode no step waits for.
    std::shared_ptr<CManualResetEvent> lengthy;
    bool done = false;
    // The file as it was when the decode was asked for.
    FileStamp stamp;
    // For a read-ahead, the most its decode may take (0 for a picture asked
    // for to be shown).
    std::uint64_t costLimit = 0;
  };

  class CImageRequest : public CRequest {
   public:
    using CRequest::CRequest;
    std::unique_ptr<IImageView> result;
    ImageFailure failure = ImageFailure::kNone;
  };

  // Starts decoding `path` on a worker of its own, fitted into a window whose
  // longest side is `shownSide` device pixels, before that window exists; a
  // second call replaces the first. Without a source the process-wide render
  // library loader is used. UI thread only.
  static void StartEarlyDecode(const std::wstring& path, unsigned shownSide,
                               IRenderFactorySource* source = nullptr);
  // Ends a decode no provider took over (joining its worker); it must go
  // before the render library does.
  static void DropEarlyDecode();
  // Whether a decode started by StartEarlyDecode waits for a provider.
  static bool EarlyDecodePending();

  // Without a source the process-wide render library loader is used.
  CImageProvide(IInternalFiles* files, HWND target, IRenderFactorySource* source = nullptr,
                COLORREF background = WindowBackgroundColor());
  // Stops and joins the workers, then releases every picture.
  ~CImageProvide();
  CImageProvide(const CImageProvide&) = delete;
  CImageProvide& operator=(const CImageProvide&) = delete;

  // Null for an empty path, a failed decode (dropped, so asking again
  // retries) or a decode that did not finish within the wait bound; then
  // GetLastFailure says which. A late picture is kept until it arrives:
  // OnRequestDone says so, and asking again returns it at once. Asking for
  // another picture first gives it up: its decode is withdrawn. The
  // object stays owned here; the view gives it back with Unuse before asking
  // for another.
  IImageView* Get(const std::wstring& path, int index, int direction);
  // Why the last Get returned null: kStillLoading when the wait ran out,
  // the decoder's reason for a refused picture, kNone after a success or an
  // empty path.
  ImageFailure GetLastFailure() const { return lastFailure_; }
  void Unuse(IImageView* view);
  // Drops the entry holding the object; when asked to, its decode still
  // pending is withdrawn (never waited for). False when no entry holds it.
  bool Release(IImageView* view, bool releaseFile);
  // The handler of WM_IMAGE_REQUEST_DONE; keys it does not know are ignored.
  // True when the key is the late picture the last Get gave up waiting for:
  // asking for it again now answers without waiting.
  bool OnRequestDone(int key);
  // Drops every cached picture (a new folder list). A picture the view
  // still shows goes when the view gives it back.
  void ReleaseLoaded();
  // Releases every done picture that is not in use.
  void PurgeUnused();
  void RenamePath(const std::wstring& oldPath, const std::wstring& newPath);
  // Another list drops the read-ahead: its indices mean other files.
  void SetFiles(IInternalFiles* files);
  // The list took the rest of its folder (read in the background) or
  // followed the disk: entries follow their files to their new indices,
  // entries of files no longer listed go, read-ahead no longer just ahead of
  // the list's current index goes, and the picture shown, now there, has
  // neighbours to read ahead.
  void ListReordered();
  int CurrentKey() const { return CurrentRequestKey(); }

  void SetWaitBound(std::uint32_t waitMs) { waitMs_ = waitMs; }
  std::size_t CacheSize() const { return cache_.size(); }
  void SetReadAheadBudget(std::uint64_t bytes) { budgetBytes_ = bytes; }
  // Decoded bytes of the pictures held, at 4 bytes a pixel.
  std::uint64_t HeldBytes() const;
  // Entries asked for ahead of the shown picture and not shown yet.
  std::size_t ReadAheadCount() const;
  // A read-ahead is scheduled and has not run yet.
  bool ReadAheadPending() const { return readAheadPending_; }

 private:
  using Entries = std::list<std::unique_ptr<CImageRequest>>;

  CImageRequest* Lookup(const std::wstring& path, int index);
  CImageRequest* PostRequest(const std::wstring& path, int index, std::uint64_t costLimit = 0);
  // The early decode of `path` as an entry of this provider, or null (then
  // any early decode is withdrawn); its worker joins the provider's.
  CImageRequest* AdoptEarly(const std::wstring& path, int index);
  CImageLoadThread* ChooseWorker();
  // Reads ahead once the loop has gone round twice, unless another picture
  // was asked for (or the list changed) meanwhile.
  void ScheduleReadAhead(int direction);
  void ReadAhead(int direction);
  void Prefetch(int direction, int count);
  void Trim(bool changed);
  // Whether the decode finished within the wait bound; the wait ends early
  // once the worker says the picture takes long.
  bool WaitForDecode(const CRequest& entry) const;
  void KeepWithinBudget();
  // The picture shown, as the folder list keeps it (0 without a list).
  int ShownIndex() const;
  bool IsAhead(const CImageRequest& entry) const;
  static std::uint64_t BytesOf(const CImageRequest& entry);
  static void TakeResult(CImageRequest& entry);
  // Removes the entry; a decode still pending is withdrawn from its worker.
  void Drop(Entries::iterator it);
  Entries::iterator Find(const IImageView* view);
  void Remove(const CRequest* entry);
  // The late picture is no longer wanted: its decode is withdrawn (a
  // helper working for it ends at once), and it is released now or when its
  // worker is done.
  void GiveUpLate();

  Entries cache_;
  HWND target_;
  std::vector<std::unique_ptr<CImageLoadThread>> workers_;
  int workersInUse_ = kWorkersInUse;
  std::size_t cacheLimit_ = kCacheLimit;
  std::uint64_t budgetBytes_ = kReadAheadBudgetBytes;
  int useSequence_ = 0;
  int lastDirection_ = kForward;
  IInternalFiles* files_;
  std::uint32_t waitMs_ = kGetWaitMs;
  ImageFailure lastFailure_ = ImageFailure::kNone;
  // The entry the last Get stopped waiting for; null when there is none.
  CImageRequest* late_ = nullptr;
  unsigned readAheadGeneration_ = 0;
  bool readAheadPending_ = false;
  // Owns the timers of scheduled read-ahead; gone first.
  std::unique_ptr<QObject> context_;
};

}  // namespace LM
