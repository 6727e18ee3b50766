/*
 * Runs decode requests on a worker thread. PostDecode builds a request with a fresh process-wide
 * key and posts it. Execute decodes it through a view object made by the render factory. Done
 * posts WM_IMAGE_REQUEST_DONE to the request's window, or to the fallback window. Take then hands
 * the view out once. Interrupt and StartLoading share loadingLock_, so a cancel either stops a
 * load before it starts or cancels the view inside Load.
 */
#include "viewer/pipeline/image_load_thread.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

#include "common/native_path.h"
#include "platform/base/logging.h"
#include "platform/win/ui/colorref.h"
#include "platform/win/ui/window_api.h"
#include "render/views/image_view.h"
#include "render/lumoblit.h"
#include "viewer/pipeline/decode_cost.h"
#include "viewer/pipeline/render_library_loader.h"

namespace LM {

namespace {

// fetch_add returns the old value, so the first request gets 0 + 1 = 1. CurrentRequestKey reads
// the latest key handed out.
std::atomic<int> g_lastRequestKey{0};

// Gives the factory back however the decode ends.
class FactoryHold {
 public:
  // A null factory from AcquireFactory is never released. The destructor gives back only what was
  // actually acquired, on every return path of Decode.
  explicit FactoryHold(IRenderFactorySource& source)
      : source_(source), factory_(source.AcquireFactory()) {}
  ~FactoryHold() {
    if (factory_) source_.ReleaseFactory();
  }
  FactoryHold(const FactoryHold&) = delete;
  FactoryHold& operator=(const FactoryHold&) = delete;
  ILumoblit* get() const { return factory_; }

 private:
  IRenderFactorySource& source_;
  ILumoblit* factory_;
};

}  // namespace

int CurrentRequestKey() { return g_lastRequestKey.load(); }

COLORREF WindowBackgroundColor() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without a Qt GUI application, or off its thread, the palette is not read and white is
  // returned.
  if (!app || QThread::currentThread() != app->thread()) return RGB(255, 255, 255);
  return LM::win::QColorToColorRef(QGuiApplication::palette().color(QPalette::Base));
}

CImageLoadThread::CRequestImage::CRequestImage(std::wstring filePath, int folderIndex,
                                               HWND targetWindow,
                                               std::shared_ptr<CManualResetEvent> event,
                                               bool onlyHeader, bool isUrgent, unsigned side,
                                               std::uint64_t limit)
    : CRequestBase(kDecode),
      path(std::move(filePath)),
      index(folderIndex),
      target(targetWindow),
      shownSide(side),
      costLimit(limit) {
  completion = std::move(event);
  key = g_lastRequestKey.fetch_add(1) + 1;
  headerOnly = onlyHeader;
  urgent = isUrgent;
}

CImageLoadThread::CRequestImage::~CRequestImage() = default;

CImageLoadThread::CImageLoadThread(IRenderFactorySource* source, COLORREF background)
    : source_(source ? source : &CRenderLibraryLoader::Instance()), background_(background) {}

CImageLoadThread::~CImageLoadThread() { StopAndJoin(); }

int CImageLoadThread::PostDecode(const std::wstring& path, int index, HWND target,
                                 std::shared_ptr<CManualResetEvent> completion, bool headerOnly,
                                 bool urgent, unsigned shownSide, std::uint64_t costLimit,
                                 std::shared_ptr<CManualResetEvent> lengthy) {
  auto request = std::make_unique<CRequestImage>(path, index, target, std::move(completion),
                                                 headerOnly, urgent, shownSide, costLimit);
  request->lengthy = std::move(lengthy);
  const int key = request->key;
  Post(std::move(request));
  return key;
}

std::unique_ptr<IImageView> CImageLoadThread::Take(int key, ImageFailure* failure) {
  std::unique_ptr<IImageView> taken;
  ConsumeDone(key, [&taken, failure](CRequestBase& request) {
    if (request.kind != CRequestBase::kDecode) return;
    auto& image = static_cast<CRequestImage&>(request);
    taken = std::move(image.result);
    if (failure) *failure = image.failure;
  });
  return taken;
}

bool CImageLoadThread::ReleaseFile(const std::wstring& path) {
  return Send(std::make_unique<CReleaseFileRequest>(path), kReleaseFileWaitMs);
}

void CImageLoadThread::Execute(CRequestBase& request) {
  if (request.kind == CRequestBase::kDecode) Decode(static_cast<CRequestImage&>(request));
}

namespace {

// Read ahead without a declared size only up to this much file.
constexpr std::uintmax_t kUntoldReadAheadBytes = std::uintmax_t{16} << 20;

// A size that cannot be read counts as not small. The bound is 16 << 20 = 16,777,216 bytes.
bool UntoldButSmall(const std::wstring& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(ToNativePath(path), error);
  return !error && size <= kUntoldReadAheadBytes;
}

}  // namespace

void CImageLoadThread::Decode(CRequestImage& request) {
  // The lengthy event is set from the header's declared size before any decoding. For example,
  // 8000 × 6000 = 48,000,000 pixels reaches 24,000,000, so a waiting window can stop waiting at
  // once. Header-only requests never decode in full and skip this.
  if (request.lengthy && !request.headerOnly) {
    const std::optional<std::uint64_t> pixels = DeclaredPixels(request.path);
    if (pixels && *pixels >= kLengthyDecodePixels) request.lengthy->Set();
  }
  if (request.costLimit != 0) {
    const std::optional<std::uint64_t> peak = PeakDecodeBytes(request.path);
    // A header that tells nothing (a format that bounds no size, a damaged
    // header) leaves a small file to be read ahead all the same: the
    // decoders' own budgets hold, and neighbours of a folder of such files
    // still come at once. A large one waits.
    const bool smallUntold = !peak && UntoldButSmall(request.path);
    // The cases are as follows. A known peak within the limit decodes. A known peak above the
    // limit waits. An unknown peak with a file of at most 16 MiB decodes. An unknown peak with a
    // larger or unreadable file waits. For example, a 100 MiB limit against a 150 MiB peak gives
    // kStillLoading.
    if (!smallUntold && (!peak || *peak > request.costLimit)) {
      // Asked for again when it is shown, with the memory it then has.
      request.failure = ImageFailure::kStillLoading;
      LOG(INFO) << "Read-ahead of " << request.path << " waits until it is shown: its decode "
                << (peak ? "may take " + std::to_string(*peak >> 20) + " MiB"
                         : std::string("does not say what it takes"))
                << ", " << (request.costLimit >> 20) << " MiB are left";
      return;
    }
  }
  FactoryHold factory(*source_);
  std::unique_ptr<IImageView> view(factory.get() ? factory.get()->CreateImageView(background_)
                                                 : nullptr);
  if (!view) {
    // Without the render library nothing can decode the picture.
    Refuse(request, ImageFailure::kDecoderDied);
    return;
  }
  view->SetHostWindow(request.target);
  // The side must fit the flags' upper 16 bits, so 70000 becomes 65535. The shift binds tighter
  // than |, so side 1920 gives 6 | (1920 << 16). Header-only loads carry no side.
  const unsigned side = std::min(request.shownSide, kLoadShownSideMax);
  const unsigned flags =
      request.headerOnly ? kLoadHeaderOnly : kLoadFullPicture | side << kLoadShownSideShift;
  // A false return means Interrupt marked the request before the load began, so Load is never
  // called.
  if (!StartLoading(request, view.get())) {
    request.failure = ImageFailure::kCancelled;
    return;
  }
  const bool loaded = view->Load(request.path, flags);
  {
    std::lock_guard hold(loadingLock_);
    loading_ = nullptr;
  }
  if (!loaded) {
    const ImageFailure reason = view->GetLastFailure();
    // A refusal without a reason is still a refusal, never a success. The
    // view has written the open's one log line.
    request.failure = reason == ImageFailure::kNone ? ImageFailure::kDamaged : reason;
    return;
  }
  request.result = std::move(view);
}

bool CImageLoadThread::StartLoading(CRequestImage& request, IImageView* view) {
  std::lock_guard hold(loadingLock_);
  // The flag test and the publication of loading_ share Interrupt's lock. Either Interrupt runs
  // first and the load is skipped, or it finds loading_ and cancels the load in progress.
  if (request.interrupted) return false;
  loading_ = view;
  return true;
}

void CImageLoadThread::Interrupt(CRequestBase& running) {
  // Only decode requests can be interrupted. A release-file request runs to its end.
  if (running.kind != CRequestBase::kDecode) return;
  std::lock_guard hold(loadingLock_);
  static_cast<CRequestImage&>(running).interrupted = true;
  if (loading_) loading_->CancelLoad();
}

void CImageLoadThread::Refuse(CRequestImage& request, ImageFailure failure) {
  request.failure = failure;
  LOG(WARNING) << "Picture " << request.path << " refused: " << ImageFailureLogText(failure);
}

void CImageLoadThread::Done(CRequestBase& request) {
  // Release-file requests post nothing. lParam carries the key that Take and the provider match
  // against.
  if (request.kind != CRequestBase::kDecode) return;
  const auto& image = static_cast<const CRequestImage&>(request);
  // The fallback is read after the completion was signalled: whoever set it
  // before waiting in vain is told here.
  const HWND target = image.target ? image.target : fallbackTarget_.load();
  if (target) PostMessage(target, WM_IMAGE_REQUEST_DONE, 0, image.key);
}

}  // namespace LM
