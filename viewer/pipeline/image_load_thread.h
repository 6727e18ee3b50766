#pragma once
// The loader worker: decodes one picture per request through the render
// library off the UI thread, hands the image view object back inside the
// request and posts WM_IMAGE_REQUEST_DONE to the window that will show it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win/win_types.h"
#include "render/shared/image_failure.h"
#include "viewer/pipeline/render_factory_source.h"
#include "viewer/pipeline/work_thread.h"

namespace LM {

class IImageView;

// Posted to a decode request's target window once the request has been
// executed, successfully or not: wParam 0, lParam = the request's key.
constexpr UINT WM_IMAGE_REQUEST_DONE = 1426;

// FreeImage's load flags as the loader passes them.
constexpr unsigned kLoadFullPicture = 6;
constexpr unsigned kLoadHeaderOnly = 0x8000;
// The load flags' upper 16 bits: the longest side, in device pixels, the
// picture is first shown fitted at, for the decoder to start reduced.
constexpr unsigned kLoadShownSideShift = 16;
constexpr unsigned kLoadShownSideMax = 0xFFFF;

// Pictures of this many pixels or more are never decoded within the wait of
// the step that asks for one (a 48-megapixel photo takes half a second and
// more): their request says so as soon as the header is read, and the
// window stops waiting for them.
constexpr std::uint64_t kLengthyDecodePixels = 24'000'000;

// The process-wide decode key last handed out (0 before the first).
int CurrentRequestKey();

// The window background of the desktop theme; read on the UI thread.
COLORREF WindowBackgroundColor();

class CImageLoadThread : public CWorkThread {
 public:
  class CRequestImage : public CRequestBase {
   public:
    // Takes the next process-wide key: the first is 1, and keys only grow.
    // A shownSide other than 0 asks for a picture to be fitted into a window
    // whose longest side is that many device pixels, before the window exists.
    // A costLimit other than 0 marks a read-ahead: a picture whose decode
    // may take more memory than that at its peak (or that does not say) is
    // not decoded, and its failure is kStillLoading.
    CRequestImage(std::wstring path, int index, HWND target,
                  std::shared_ptr<CManualResetEvent> completion, bool headerOnly, bool urgent,
                  unsigned shownSide = 0, std::uint64_t costLimit = 0);
    // A picture nobody took is released with its request.
    ~CRequestImage() override;

    const std::wstring path;
    const int index;
    const HWND target;
    const unsigned shownSide;
    const std::uint64_t costLimit;
    std::unique_ptr<IImageView> result;
    // Why there is no result; kNone once one was made.
    ImageFailure failure = ImageFailure::kNone;
    // Nobody wants the picture any more; guarded by the worker's loading lock.
    bool interrupted = false;
    // Set once the header declares a picture of kLengthyDecodePixels or
    // more; may be null.
    std::shared_ptr<CManualResetEvent> lengthy;
  };

  class CReleaseFileRequest : public CRequestBase {
   public:
    explicit CReleaseFileRequest(std::wstring filePath)
        : CRequestBase(kReleaseFile), path(std::move(filePath)) {}
    const std::wstring path;
  };

  // How long ReleaseFile waits for the worker to pick its request.
  static constexpr std::uint32_t kReleaseFileWaitMs = 10000;

  // The background is read here, on the constructing (UI) thread, never on
  // the worker. Without a source the process-wide render library loader is
  // used.
  explicit CImageLoadThread(IRenderFactorySource* source = nullptr,
                            COLORREF background = WindowBackgroundColor());
  ~CImageLoadThread() override;

  // Creates and posts a decode request; returns its key. `lengthy`, when
  // given, is set as soon as the picture is known to take long.
  int PostDecode(const std::wstring& path, int index, HWND target,
                 std::shared_ptr<CManualResetEvent> completion, bool headerOnly, bool urgent,
                 unsigned shownSide = 0, std::uint64_t costLimit = 0,
                 std::shared_ptr<CManualResetEvent> lengthy = nullptr);
  // Where WM_IMAGE_REQUEST_DONE goes for a request posted without a target
  // (one started before its window existed); none when null.
  void SetFallbackTarget(HWND target) { fallbackTarget_.store(target); }
  // The picture of the executed request with this key, once: later calls,
  // and calls before it is executed, give null. When given, failure receives
  // why an executed request has no picture.
  std::unique_ptr<IImageView> Take(int key, ImageFailure* failure = nullptr);
  // Returns once the worker has picked a release request for the path, that
  // is once any decode it was running has finished; false when that did not
  // happen within kReleaseFileWaitMs.
  bool ReleaseFile(const std::wstring& path);

 protected:
  void Execute(CRequestBase& request) override;
  void Done(CRequestBase& request) override;
  // A decode nobody wants any more: its view's load is cancelled, which
  // kills a decode helper working for it at once.
  void Interrupt(CRequestBase& running) override;

 private:
  void Decode(CRequestImage& request);
  // The view loads the request's picture unless the request was
  // interrupted first; false then.
  bool StartLoading(CRequestImage& request, IImageView* view);
  static void Refuse(CRequestImage& request, ImageFailure failure);

  IRenderFactorySource* const source_;
  const COLORREF background_;
  std::atomic<HWND> fallbackTarget_{nullptr};
  // The view inside Load; guarded by loadingLock_, which is taken under the
  // list lock, never around it.
  std::mutex loadingLock_;
  IImageView* loading_ = nullptr;
};

}  // namespace LM
