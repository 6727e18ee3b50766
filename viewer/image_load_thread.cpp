/*
 * Queues image decode requests and hands the decoded views back by key. PostDecode queues a
 * CRequestImage with a process-wide increasing key; Execute decodes it while holding a render
 * factory, and Done posts WM_IMAGE_REQUEST_DONE with that key to the target window, after which
 * Take claims the result. ReleaseFile sends a request and waits for it, bounded by
 * kReleaseFileWaitMs.
 */
#include "viewer/image_load_thread.h"

#include <atomic>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

#include "platform/win/ui/colorref.h"
#include "platform/win/ui/window_api.h"
#include "render/image_view.h"
#include "render/lumoblit.h"
#include "viewer/render_library_loader.h"

namespace LM {

namespace {

// Shared by every request; with fetch_add(1) + 1 the first key is 1, so 0 is never a request key,
// and CurrentRequestKey gives 0 before any request.
std::atomic<int> g_lastRequestKey{0};

// Gives the factory back however the decode ends.
class FactoryHold {
 public:
  // Releases only when the acquire gave a factory, so each successful acquire is paired with one
  // release on every return path of Decode.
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
  // The palette is read only on a QGuiApplication's own thread; elsewhere, or with no such
  // application, the colour is white.
  if (!app || QThread::currentThread() != app->thread()) return RGB(255, 255, 255);
  return LM::win::QColorToColorRef(QGuiApplication::palette().color(QPalette::Base));
}

CImageLoadThread::CRequestImage::CRequestImage(std::wstring filePath, int folderIndex,
                                               HWND targetWindow,
                                               std::shared_ptr<CManualResetEvent> event,
                                               bool onlyHeader, bool isUrgent)
    : CRequestBase(kDecode), path(std::move(filePath)), index(folderIndex), target(targetWindow) {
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
                                 bool urgent) {
  auto request = std::make_unique<CRequestImage>(path, index, target, std::move(completion),
                                                 headerOnly, urgent);
  const int key = request->key;
  Post(std::move(request));
  return key;
}

// Empty when the request failed, when it was not a decode, or when ConsumeDone finds nothing under
// the key.
std::unique_ptr<IImageView> CImageLoadThread::Take(int key) {
  std::unique_ptr<IImageView> taken;
  ConsumeDone(key, [&taken](CRequestBase& request) {
    if (request.kind == CRequestBase::kDecode) {
      taken = std::move(static_cast<CRequestImage&>(request).result);
    }
  });
  return taken;
}

bool CImageLoadThread::ReleaseFile(const std::wstring& path) {
  return Send(std::make_unique<CReleaseFileRequest>(path), kReleaseFileWaitMs);
}

void CImageLoadThread::Execute(CRequestBase& request) {
  if (request.kind == CRequestBase::kDecode) Decode(static_cast<CRequestImage&>(request));
}

// Any failure (no factory, no view, a failed load) leaves result empty, and Done still notifies
// the target.
void CImageLoadThread::Decode(CRequestImage& request) {
  FactoryHold factory(*source_);
  if (!factory.get()) return;
  std::unique_ptr<IImageView> view(factory.get()->CreateImageView(background_));
  if (!view) return;
  view->SetHostWindow(request.target);
  if (!view->Load(request.path, request.headerOnly ? kLoadHeaderOnly : kLoadFullPicture)) return;
  request.result = std::move(view);
}

void CImageLoadThread::Done(CRequestBase& request) {
  if (request.kind != CRequestBase::kDecode) return;
  const auto& image = static_cast<const CRequestImage&>(request);
  // The key goes in lParam so the handler can pass it to Take; with no target window nothing is
  // posted.
  if (image.target) PostMessage(image.target, WM_IMAGE_REQUEST_DONE, 0, image.key);
}

}  // namespace LM
