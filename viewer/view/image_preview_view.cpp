#include "viewer/view/image_preview_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include "common/directory_ops.h"
#include "common/file_system_ops.h"
#include "common/lang_manager.h"
#include "common/lang_observer_list.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/system_settings.h"
#include "common/user_config.h"
#include "platform/base/logging.h"
#include "platform/soui/virtual_keys.h"
#include "platform/win/ui/colorref.h"
#include "platform/win/ui/device_context.h"
#include "platform/win/ui/first_look_dismiss.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"
#include "render/views/image_file_info.h"
#include "render/views/image_view.h"
#include "render/lumoblit.h"
#include "viewer/view/crop_selection.h"
#include "viewer/view/drop_action.h"
#include "viewer/view/open_refusal.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/pipeline/image_load_thread.h"
#include "viewer/pipeline/image_provide.h"
#include "viewer/view/preview_context_menu.h"
#include "viewer/view/preview_host.h"
#include "viewer/view/preview_save_as.h"
#include "viewer/pipeline/render_factory_lease.h"
#include "viewer/pipeline/render_library_loader.h"

namespace LM {

namespace {

POINT PointFromLParam(LPARAM lParam) {
  return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

std::wstring ZoomText(double zoom) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%.0f%%", zoom * 100.0);
  return text;
}

}  // namespace

CImagePreviewView::CImagePreviewView(IPreviewHost* host, Services services)
    : host_(host), services_(services) {
  if (!services_.renderSource) services_.renderSource = &CRenderLibraryLoader::Instance();
  // Every pixel is painted by the view: background or picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // A frame of another size (an icon's sizes) keeps the centre of the frame
  // before, and the title names its size.
  animation_.OnFrameResized([this](SIZE before, SIZE after) {
    const auto half = [](long long doubled) {
      return static_cast<LONG>(doubled >= 0 ? doubled / 2 : -((1 - doubled) / 2));
    };
    origin_.x = half(2LL * origin_.x + before.cx - after.cx);
    origin_.y = half(2LL * origin_.y + before.cy - after.cy);
    UpdateTitle();
  });
}

CImagePreviewView::~CImagePreviewView() {
  // First, so that no timer tick or queued message reaches a view that is
  // half gone.
  timers_.StopAll();
  crop_.reset();
  if (hwnd_) UnregisterWindow(hwnd_);
  hwnd_ = nullptr;
  timers_.SetWindow(nullptr);
  GetLangObserverList()->Remove(this);

  LetGoOfPicture();
  provider_.reset();
  errorPicture_.reset();
  popups_.Destroy();
  if (files_) {
    files_->SetProgress(nullptr);
    files_->Close();
  }
}

HWND CImagePreviewView::Create(QWidget* parent, const std::wstring& windowText) {
  if (hwnd_) return hwnd_;
  setParent(parent);
  setWindowTitle(QString::fromStdWString(windowText));
  hwnd_ = RegisterWindow(this);
  if (!hwnd_) return nullptr;
  timers_.SetWindow(hwnd_);
  SetWindowMessageHandler(hwnd_, [this](UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    ProcessWindowMessage(msg, wParam, lParam, result);
    return result;
  });
  LRESULT result = 0;
  ProcessWindowMessage(WM_CREATE, 0, 0, result);
  return hwnd_;
}

void CImagePreviewView::OnCreate() {
  GetLangObserverList()->Add(this);
  popups_.Create(services_.popups, *this);
  if (services_.popups) {
    const std::optional<QCursor> grab = services_.popups->ResourceCursor(kGrabCursorId);
    const std::optional<QCursor> hand = services_.popups->ResourceCursor(kHandCursorId);
    if (grab && hand) input_.SetPanCursors(*grab, *hand);
  }
  PrepareContextMenu();
  setAcceptDrops(true);

  provider_ = std::make_unique<CImageProvide>(files_.get(), hwnd_, services_.renderSource,
                                              WindowBackgroundColor());
  if (services_.loadWaitMs != 0) provider_->SetWaitBound(services_.loadWaitMs);
  input_.ApplyCursor();
  if (!IsLoaded()) zoom_.Enable(false);
  // The pre-scaler's window is named once the first picture is on screen;
  // the render device (a GL context, slow and large on a software
  // rasteriser) is made by the first zoom animation that draws through it.
  deviceAfterFirstPaint_ = true;
}

void CImagePreviewView::MakeRenderDevice() {
  if (CRenderFactoryLease factory{services_.renderSource}) {
    // Names the view as the window the pre-scaler repaints; makes no device.
    factory->GetRenderDevice(hwnd_);
  }
}

bool CImagePreviewView::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_CREATE:
      OnCreate();
      return false;
    case WM_PAINT:
      // The pre-scaler's notice that a level is ready: wParam is ignored.
      update();
      return false;
    case WM_ERASEBKGND:
      return true;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam));
      return false;
    case WM_KEYUP:
      OnKeyUp(static_cast<UINT>(wParam));
      return false;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return false;
    case WM_MOUSEMOVE:
      OnMouseMove(PointFromLParam(lParam));
      return false;
    case WM_LBUTTONDOWN:
      OnLButtonDown(PointFromLParam(lParam));
      return false;
    case WM_LBUTTONUP:
      OnLButtonUp(PointFromLParam(lParam));
      return false;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(PointFromLParam(lParam));
      return false;
    case WM_RBUTTONUP:
      OnRButtonUp(PointFromLParam(lParam));
      return false;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return false;
    case WM_IMAGE_REQUEST_DONE:
      OnRequestDone(static_cast<int>(lParam));
      return false;
    case WM_FOLDER_LISTED:
      TakeListing();
      return false;
    case WM_FOLDER_RESCANNED:
      TakeRescan();
      return false;
    default:
      return false;
  }
}

bool CImagePreviewView::FilterKey(UINT key) {
  if (key != VK_ESCAPE) return false;
  if (CancelCrop()) return true;
  if (IsSlideShowRunning()) ToggleSlideShow(false);
  return true;
}

void CImagePreviewView::OnTimer(UINT_PTR id) {
  if (id == kFrameTimer && IsTimerRunning(kFrameTimer)) {
    if (!current_) return;
    animation_.OnTick(*current_);
    TellFrameFailure();
    update();
  } else if (id == kZoomEndTimer && IsTimerRunning(kZoomEndTimer)) {
    timers_.Stop(kZoomEndTimer);
    popups_.HidePercent();
  } else if (id == kTipsTimer && IsTimerRunning(kTipsTimer)) {
    timers_.Stop(kTipsTimer);
    // A picture still on its way says so again once a command's tip is gone.
    if (IsPictureLoading()) {
      popups_.ShowTip(ImageFailureTextKey(ImageFailure::kStillLoading));
    } else {
      popups_.HideTip();
    }
  } else if (id == kZoomAnimationTimer && IsTimerRunning(kZoomAnimationTimer)) {
    OnZoomAnimationTimer();
  } else if (id == kSlideTimer && IsTimerRunning(kSlideTimer)) {
    if (current_) OnSlideTimer();
  } else if (id == kNavigatorTimer && IsTimerRunning(kNavigatorTimer)) {
    OnNavigatorTimer();
  }
}

void CImagePreviewView::Paint(HDC dc) {
  // A view without a picture shows its background, never what was there.
  const RECT client = ClientRect();
  dc->Painter().fillRect(ToQRect(client), LM::win::ColorRefToQColor(background_));
  if (!current_) return;
  SIZE display{};
  current_->GetDisplaySize(&display);
  const RECT destination{0, 0, std::max<LONG>(client.right, display.cx),
                         std::max<LONG>(client.bottom, display.cy)};
  current_->Paint(dc, &destination, &client, &origin_, 0);
  if (IsCropActive()) crop_->Paint(dc->Painter());
}

void CImagePreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Everything below draws in the view's device pixels.
  const qreal ratio = PixelRatio();
  if (ratio != 1.0) painter.scale(1.0 / ratio, 1.0 / ratio);
  CDeviceContext dc(painter);
  Paint(&dc);
  TellReducedAfterPaint();
  if (firstLookPending_ && current_) {
    firstLookPending_ = false;
    // The launcher's stand-in for this picture goes once ours is on the
    // screen: queued, so the toolkit has sent this frame to the window
    // system first, on the connection the removal then travels.
    QMetaObject::invokeMethod(this, [] { LM::win::DismissFirstLook(); }, Qt::QueuedConnection);
  }
  if (deviceAfterFirstPaint_) {
    deviceAfterFirstPaint_ = false;
    LOG(INFO) << "First paint";
    QMetaObject::invokeMethod(this, [this] { MakeRenderDevice(); }, Qt::QueuedConnection);
  }
}

void CImagePreviewView::SetBackgroundColor(COLORREF color) {
  background_ = color;
  fullScreenColor_ = color;
  if (current_) current_->SetBackgroundColor(color);
  update();
}

void CImagePreviewView::UpdateLayout() {
  if (!host_) return;
  // The picture keeps its centre against the size the view had on entry,
  // in full screen too: a layout repeated for the same size (the host's own
  // call after its WM_SIZE, a window system confirming a geometry already
  // applied) must not move it.
  RECT previous = ClientRect();
  if (host_->IsFullScreen()) {
    // The host covers the screen; its frame is already outside it.
    if (QWidget* parent = parentWidget()) setGeometry(parent->rect());
    if (current_) {
      background_ = fullScreenColor_;
      current_->SetBackgroundColor(background_);
      update();
      current_->SetFrameBorder(false);
    }
    host_->SetCaptionVisible(false);
    host_->SetToolBarVisible(false);
  } else {
    host_->SetCaptionVisible(true);
    const RECT hostRect = host_->HostClientRect();
    int caption = host_->CaptionBarHeight();
    if (caption <= 0) caption = MainWindowLayout::kCaptionBar;
    constexpr int kInset = MainWindowLayout::kViewSideInset;
    const int width =
        std::max(0, static_cast<int>(hostRect.right - hostRect.left) - 2 * kInset);
    const int height = std::max(0, static_cast<int>(hostRect.bottom - hostRect.top) - caption -
                                       IPreviewHost::kToolBarHeight);
    setGeometry(hostRect.left + kInset, hostRect.top + caption, width, height);
    if (current_) {
      current_->SetBackgroundColor(background_);
      update();
      fullScreenColor_ = background_;
      current_->SetFrameBorder(false);
      host_->SetToolBarVisible(true);
    }
  }
  // The size a view is made with is no size the picture was centred in.
  if (firstLayout_) {
    previous = ClientRect();
    firstLayout_ = false;
  }
  if (current_) {
    const RECT client = ClientRect();
    current_->OnResize(&client);
  }
  if (fitOnNextLayout_) {
    FitToView(true);
    fitOnNextLayout_ = false;
  } else {
    KeepCentre(previous);
  }
  if (IsNativeWindow() && current_) current_->UpdateDeviceSize();
  // A view grown around the whole picture needs no navigator.
  HideNavigatorOnceFitting();
  PlacePopups();
  update();
}

void CImagePreviewView::PlacePopups() {
  popups_.PlaceAll(WindowRectOnScreen());
  if (IsCropActive()) crop_->FollowView();
}

void CImagePreviewView::OnHostMoved() {
  if (IsNativeWindow() && current_) current_->UpdateDeviceSize();
  // The crop bar follows through the selection.
  PlacePopups();
}

void CImagePreviewView::OnLanguageChanged() {
  UpdateTitle();
  SetMenuTexts();
  popups_.RefreshTexts();
  // The crop bar belongs to the selection, not to the popup set.
  if (crop_ && crop_->Bar()) crop_->Bar()->RefreshTexts();
}

void CImagePreviewView::hideEvent(QHideEvent*) {
  // A hidden view animates, zooms and steps nothing; showing it again
  // resumes the animation and the slide show.
  if (IsTimerRunning(kZoomAnimationTimer) && current_) current_->SetUseDevice(false);
  timers_.StopAll();
  popups_.HidePercent();
  popups_.HideTip();
}

void CImagePreviewView::showEvent(QShowEvent*) { ResumeTimers(); }

void CImagePreviewView::ResumeTimers() {
  if (!current_) return;
  animation_.Resume(*current_);
  if (slideShow_.IsRunning() && slideShow_.IsTimerWanted() && slideShow_.StepsRemaining() > 0 &&
      !IsTimerRunning(kSlideTimer)) {
    timers_.Start(kSlideTimer, static_cast<UINT>(SlideIntervalSeconds()) * 1000);
  }
}

RECT CImagePreviewView::ClientRect() const {
  const qreal ratio = PixelRatio();
  return RECT{0, 0, static_cast<LONG>(std::lround(width() * ratio)),
              static_cast<LONG>(std::lround(height() * ratio))};
}

qreal CImagePreviewView::PixelRatio() const {
  const qreal ratio = devicePixelRatioF();
  return ratio > 0.0 ? ratio : 1.0;
}

POINT CImagePreviewView::ToViewPixels(const QPointF& logical) const {
  const qreal ratio = PixelRatio();
  return POINT{static_cast<LONG>(std::floor(logical.x() * ratio)),
               static_cast<LONG>(std::floor(logical.y() * ratio))};
}

QPoint CImagePreviewView::ToLogical(POINT point) const {
  const qreal ratio = PixelRatio();
  return QPoint(static_cast<int>(std::floor(point.x / ratio)),
                static_cast<int>(std::floor(point.y / ratio)));
}

RECT CImagePreviewView::WindowRectOnScreen() const {
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  return RECT{topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height()};
}

bool CImagePreviewView::IsNativeWindow() const { return hwnd_ && ::IsWindow(hwnd_); }

CUserConfig& CImagePreviewView::Config() const {
  return services_.config ? *services_.config : *CUserConfig::GetInstance();
}

int CImagePreviewView::SlideIntervalSeconds() const {
  // A stored 0 would make the slide timer fire without pause; anything the
  // byte holds above it is a pace someone chose.
  return std::max<int>(Config().GetIntervalTime(), kMinSlideSeconds);
}

// Qt's input, turned into the messages of the window procedure.

void CImagePreviewView::keyPressEvent(QKeyEvent* event) {
  const UINT key = SOUI::VirtualKeyFromQtKey(event->key(),
                                             (event->modifiers() & Qt::KeypadModifier) != 0);
  input_.SetKeyModifiers(event->modifiers());
  event->accept();
  if (key == 0) return;
  LRESULT result = 0;
  ProcessWindowMessage(WM_KEYDOWN, key, 0, result);
}

void CImagePreviewView::keyReleaseEvent(QKeyEvent* event) {
  event->accept();
  // A held key repeats its press only, as on the system the code expects.
  if (event->isAutoRepeat()) return;
  const UINT key = SOUI::VirtualKeyFromQtKey(event->key(),
                                             (event->modifiers() & Qt::KeypadModifier) != 0);
  if (key == 0) return;
  LRESULT result = 0;
  ProcessWindowMessage(WM_KEYUP, key, 0, result);
}

void CImagePreviewView::mouseMoveEvent(QMouseEvent* event) {
  const POINT p = ToViewPixels(event->position());
  LRESULT result = 0;
  ProcessWindowMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y), result);
}

void CImagePreviewView::mousePressEvent(QMouseEvent* event) {
  const POINT p = ToViewPixels(event->position());
  LRESULT result = 0;
  if (event->button() == Qt::LeftButton) {
    ProcessWindowMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(p.x, p.y), result);
  }
}

void CImagePreviewView::mouseReleaseEvent(QMouseEvent* event) {
  const POINT p = ToViewPixels(event->position());
  LRESULT result = 0;
  if (event->button() == Qt::LeftButton) {
    ProcessWindowMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y), result);
  } else if (event->button() == Qt::RightButton) {
    ProcessWindowMessage(WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y), result);
  }
}

void CImagePreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
  const POINT p = ToViewPixels(event->position());
  LRESULT result = 0;
  if (event->button() == Qt::LeftButton) {
    ProcessWindowMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(p.x, p.y), result);
  }
}

void CImagePreviewView::wheelEvent(QWheelEvent* event) {
  // Taken here rather than through the host, so a turn acts once.
  event->accept();
  const QPoint screen = event->globalPosition().toPoint();
  WPARAM wParam = static_cast<WPARAM>(static_cast<WORD>(event->angleDelta().y())) << 16;
  if (event->modifiers() & Qt::ControlModifier) wParam |= MK_CONTROL;
  OnMouseWheel(wParam, MAKELPARAM(screen.x(), screen.y()));
}

void CImagePreviewView::leaveEvent(QEvent*) {
  LRESULT result = 0;
  ProcessWindowMessage(WM_MOUSELEAVE, 0, 0, result);
}

// A refusal goes on to the main window, which tells why.
void CImagePreviewView::dragEnterEvent(QDragEnterEvent* event) { AcceptFilesAsCopy(*event); }

void CImagePreviewView::TellMoveOnlyDropRefused() {
  // The drag is offered again each time it crosses into another part of
  // the window; the tip up already says it.
  if (IsTimerRunning(kTipsTimer) && popups_.TipKey() == kMoveOnlyDropKey) return;
  LOG(INFO) << "Drop refused: the source offers only to move the file";
  ShowCommandTip(kMoveOnlyDropKey);
}

void CImagePreviewView::dragMoveEvent(QDragMoveEvent* event) { AcceptFilesAsCopy(*event); }

void CImagePreviewView::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) {
    event->ignore();
    return;
  }
  if (!AcceptFilesAsCopy(*event)) return;
  // The source learns that a refused file was not taken.
  if (!OnDropFiles(urls.front().toLocalFile().toStdWString())) event->ignore();
}

// Zoom, scrolling and pointer.

void CImagePreviewView::ZoomInAt(const POINT* point) { ZoomAt(ZoomDirection::kIn, point); }

void CImagePreviewView::ZoomOutAt(const POINT* point) { ZoomAt(ZoomDirection::kOut, point); }

void CImagePreviewView::ZoomAt(ZoomDirection direction, const POINT* point) {
  if (RefusedWhileLoading("Zoom")) return;
  if (!zoom_.Begin(direction, current_)) return;
  if (!IsLoaded()) return;
  const POINT copy = origin_;
  input_.SetCursorMode(direction == ZoomDirection::kIn ? kCursorZoomIn : kCursorZoomOut);
  ZoomStep(direction, point ? *point : POINT{-1, -1}, copy);
}

void CImagePreviewView::ZoomStep(ZoomDirection direction, POINT point, POINT originCopy) {
  if (!current_) return;
  if (IsTimerRunning(kZoomAnimationTimer)) {
    timers_.Stop(kZoomAnimationTimer);
    current_->SetUseDevice(false);
  }
  if (IsTimerRunning(kNavigatorTimer)) {
    timers_.Stop(kNavigatorTimer);
    if (!IsNavigatorNeeded() && popups_.Navigator()) popups_.Navigator()->Hide();
  }
  if (!current_->HitTest(&point)) {
    SIZE display{};
    current_->GetDisplaySize(&display);
    point = POINT{(display.cx + 1) / 2 + origin_.x, (display.cy + 1) / 2 + origin_.y};
  }
  zoom_.SetAnchor(point);
  if (!zoom_.Apply(direction, *current_)) return;
  input_.SetCursorMode(kCursorArrow);
  origin_ = POINT{0, 0};
  if (AnimationStep(zoom_.Anchor(), originCopy)) {
    timers_.Start(kZoomAnimationTimer, kZoomStepMs);
    FollowZoomWithNavigator();
  } else {
    // A zoom drawn without the device lands at once; the navigator follows
    // it all the same.
    FollowZoomWithNavigator();
    timers_.Stop(kZoomEndTimer);
    SetPanCursor(true);
    timers_.Start(kZoomEndTimer, kZoomEndMs);
    zoom_.FollowLock(*current_);
  }
  zoom_.SetZoomed(true);
  update();
}

bool CImagePreviewView::AnimationStep(POINT anchor, POINT originCopy) {
  if (!current_) return false;
  POINT p = anchor;
  const bool moved = current_->AnimateZoomStep(0, zoom_.DirectionIn(), true, &originCopy, &p);
  // A zoom that did not move leaves the picture where it was.
  origin_ = moved ? p : originCopy;
  // The percentage follows every step, the last snap onto the level too.
  ShowPercentPopup();
  if (moved && current_->IsDeviceReady()) return true;
  UpdateTitle();
  zoom_.AnimationEnded();
  return false;
}

void CImagePreviewView::OnZoomAnimationTimer() {
  const POINT copy = origin_;
  input_.SetCursorMode(kCursorArrow);
  origin_ = POINT{0, 0};
  const bool ended = !AnimationStep(zoom_.Anchor(), copy);
  if (ended) {
    timers_.Stop(kZoomAnimationTimer);
    timers_.Stop(kZoomEndTimer);
    SetPanCursor(true);
    timers_.Start(kZoomEndTimer, kZoomEndMs);
    zoom_.AnimationEnded();
  }
  if (IsNativeWindow() && current_) current_->UpdateDeviceSize();
  if (current_) zoom_.FollowLock(*current_);
  // Where the zoom came to rest decides whether the navigator stays.
  if (ended) {
    FollowZoomWithNavigator();
  } else {
    RefreshShownNavigator();
  }
  update();
}

void CImagePreviewView::OnNavigatorTimer() {
  IViewNavigator* navigator = popups_.Navigator();
  if (navigator && IsNavigatorNeeded()) {
    navigator->ShowOrRefresh();
    return;
  }
  if (navigator) navigator->Hide();
  timers_.Stop(kNavigatorTimer);
}

// A navigator already on screen takes the new zoom now, so it reaches the
// screen in the same frame as the picture; a tick later it would be a
// second frame after every step. Its first showing (a thumbnail to make)
// stays on the timer, out of the zoom's own frame. A zoom that makes the
// whole picture fit takes it away in that same frame.
void CImagePreviewView::FollowZoomWithNavigator() {
  if (!IsLoaded() || !IsNavigatorNeeded()) {
    HideNavigatorOnceFitting();
    return;
  }
  RefreshShownNavigator();
  timers_.Start(kNavigatorTimer, kZoomStepMs);
}

void CImagePreviewView::RefreshShownNavigator() {
  IViewNavigator* navigator = popups_.Navigator();
  if (!navigator || !navigator->IsShown()) return;
  if (IsNavigatorNeeded()) {
    navigator->ShowOrRefresh();
  } else {
    HideNavigatorOnceFitting();
  }
}

// Nothing is left to steer to once the whole picture is in view.
void CImagePreviewView::HideNavigatorOnceFitting() {
  IViewNavigator* navigator = popups_.Navigator();
  if (!navigator || IsNavigatorNeeded()) return;
  timers_.Stop(kNavigatorTimer);
  if (navigator->IsShown()) navigator->Hide();
}

void CImagePreviewView::ShowPercentPopup() {
  if (current_) popups_.ShowPercent(current_->GetZoom());
}

RECT CImagePreviewView::FitRect() const {
  RECT rect = ClientRect();
  if (!host_ || !host_->IsFullScreen()) {
    // The margin is a length of the window's layout, in logical pixels as
    // its bars are; the rectangle is in device pixels.
    const qreal ratio = PixelRatio();
    const LONG margin = std::lround(kFitMargin * ratio);
    const LONG least = std::lround(30 * ratio);
    if (Width(rect) > least) {
      rect.left += margin;
      rect.right -= margin;
    }
    if (Height(rect) > least) {
      rect.top += margin;
      rect.bottom -= margin;
    }
  }
  return rect;
}

void CImagePreviewView::FitToView(bool fit) {
  if (!current_) return;
  const RECT rect = FitRect();
  zoom_.SetZoomed(false);
  if (!fit && zoom_.IsLocked()) {
    current_->SetZoom(zoom_.LockedZoom());
    CentrePicture();
  } else {
    current_->FitToRect(&rect);
    CentrePicture();
    if (fit) zoom_.FollowLock(*current_);
  }
  SetPanCursor(true);
  zoom_.Enable(true);
  HideNavigatorOnceFitting();
  UpdateTitle();
  update();
}

void CImagePreviewView::FitCommand() {
  if (RefusedWhileLoading("Fit")) return;
  FitToView(true);
}

bool CImagePreviewView::OverflowsView() {
  if (!current_) return false;
  SIZE display{};
  GetDisplaySize(&display);
  const RECT fit = FitRect();
  return display.cx > Width(fit) || display.cy > Height(fit);
}

void CImagePreviewView::ActualSize() {
  if (RefusedWhileLoading("Actual size")) return;
  if (!current_) return;
  input_.SetCursorMode(kCursorArrow);
  origin_ = POINT{0, 0};
  current_->ActualSize();
  CentrePicture();
  SetPanCursor(true);
  zoom_.Enable(true);
  UpdateTitle();
  zoom_.SetZoomed(true);
  FollowZoomWithNavigator();
  update();
}

void CImagePreviewView::CentrePicture() {
  SIZE display{};
  GetDisplaySize(&display);
  const RECT client = ClientRect();
  origin_ = POINT{(client.right - display.cx) / 2, (client.bottom - display.cy) / 2};
}

void CImagePreviewView::KeepCentre(const RECT& previousWindow) {
  SIZE display{};
  GetDisplaySize(&display);
  const RECT client = ClientRect();
  origin_.x += (client.right - Width(previousWindow)) / 2;
  if (origin_.x + display.cx < 0) origin_.x = 0;
  origin_.y += (client.bottom - Height(previousWindow)) / 2;
  if (origin_.y + display.cy < 0) origin_.y = 0;
}

void CImagePreviewView::SetPanCursor(bool pan) {
  if (!current_) return;
  SIZE display{};
  if (!current_->GetDisplaySize(&display) || display.cx == 0 || display.cy == 0) return;
  const int old = input_.CursorMode();
  if (pan) {
    input_.SetCursorMode(kCursorPan);
    input_.EndDrag();
  }
  if (old == input_.CursorMode()) return;
  input_.ApplyCursor();
}

void CImagePreviewView::GetDisplaySize(SIZE* size) {
  if (!size) return;
  *size = SIZE{0, 0};
  if (current_ && !current_->GetDisplaySize(size)) *size = SIZE{0, 0};
}

void CImagePreviewView::SetOrigin(POINT origin) {
  origin_ = origin;
  update();
}

bool CImagePreviewView::IsNavigatorNeeded() {
  if (!popups_.Navigator()) return false;
  SIZE display{};
  GetDisplaySize(&display);
  const RECT client = ClientRect();
  return client.right < display.cx || client.bottom < display.cy;
}

void CImagePreviewView::HideArrows() {
  if (!popups_.PrevArrow() || !popups_.NextArrow()) return;
  popups_.PrevArrow()->FadeOut();
  popups_.NextArrow()->FadeOut();
}

void CImagePreviewView::HidePictureBars() {
  if (IViewSlideBar* bar = popups_.SlideBar()) bar->Show(false);
  for (IViewAnimationBar* bar : {popups_.FrameBar(), popups_.ImageBar()})
    if (bar) bar->Show(false);
  if (IViewNavigator* navigator = popups_.Navigator()) navigator->Hide();
  timers_.Stop(kNavigatorTimer);
  for (IViewFadeButton* button : {popups_.PrevArrow(), popups_.NextArrow(), popups_.ExitButton()})
    if (button) button->FadeOut();
  popups_.HidePercent();
  HideTips();
}

void CImagePreviewView::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  if (IsSlideShowRunning() || IsCropActive()) return;
  const RECT window = WindowRectOnScreen();
  POINT point = ToViewPixels(QPointF(std::max<LONG>(0, GET_X_LPARAM(lParam) - window.left),
                                     std::max<LONG>(0, GET_Y_LPARAM(lParam) - window.top)));
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  // A picture still decoding is stepped off as a shown one is.
  if (!current_ && !IsPictureLoading()) return;

  CUserConfig& config = Config();
  if (config.GetIsFirstUse() && host_) {
    // The first turn only asks what the wheel should do. The host saves the
    // answer and the end of the first use together, so neither is written
    // here.
    if (input_.IsWheelDialogOpen()) return;
    input_.SetWheelDialogOpen(true);
    host_->RunMouseWheelDialog();
    input_.SetWheelDialogOpen(false);
    return;
  }

  const int mode = config.GetMouseWheelStatus();
  if (mode == 0) return;
  const bool ctrl = (wParam & MK_CONTROL) != 0 ||
                    (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
  if (ctrl || mode == 2) {
    timers_.Stop(kZoomEndTimer);
    timers_.Stop(kNavigatorTimer);
    if (RefusedWhileLoading("Zoom") || !IsLoaded()) return;
    ShowPercentPopup();
    timers_.Start(kZoomEndTimer, kZoomEndMs);
    zoom_.SetDirectionIn(delta > 0);
    ZoomAt(delta > 0 ? ZoomDirection::kIn : ZoomDirection::kOut, &point);
    if (IsLoaded() && IsNavigatorNeeded()) timers_.Start(kNavigatorTimer, kZoomStepMs);
  } else if (mode == 1) {
    if (delta > 0) {
      Previous();
    } else {
      Next();
    }
  }
}

void CImagePreviewView::OnMouseMove(POINT point) {
  input_.SetTracking(true);
  if (IsCropActive()) {
    crop_->MouseMove(point);
    return;
  }
  if (!input_.IsDragging()) {
    const QPoint screen = mapToGlobal(ToLogical(point));
    CPreviewInput::ApplyHoverZones(
        popups_,
        CPreviewInput::HoverZones(popups_, WindowRectOnScreen(), POINT{screen.x(), screen.y()},
                                  host_ && host_->IsFullScreen()),
        IsSlideShowRunning());
    return;
  }
  if (IsSlideShowRunning()) return;
  const POINT delta = input_.DragTo(point);
  origin_.x += delta.x;
  origin_.y += delta.y;
  SIZE display{};
  GetDisplaySize(&display);
  // A picture dragged wholly out of the view comes back to the middle.
  const RECT client = ClientRect();
  if (origin_.x + display.cx < 0 || origin_.x > client.right) {
    CentrePicture();
    input_.EndDrag();
  }
  if (input_.IsDragging() && (origin_.y + display.cy < 0 || origin_.y > client.bottom)) {
    CentrePicture();
    input_.EndDrag();
  }
  if (IsNativeWindow() && current_) current_->UpdateDeviceSize();
  update();
}

void CImagePreviewView::OnLButtonDown(POINT point) {
  if (IsCropActive()) {
    crop_->MouseDown(point);
    return;
  }
  if (input_.CursorMode() != kCursorPan) return;
  input_.BeginDrag(point);
}

void CImagePreviewView::OnLButtonUp(POINT point) {
  if (IsCropActive()) {
    crop_->MouseUp(point);
    return;
  }
  if (input_.CursorMode() == kCursorPan && input_.IsDragging()) setCursor(input_.HandCursor());
  input_.EndDrag();
  const QPoint screen = mapToGlobal(ToLogical(point));
  const POINT at{screen.x(), screen.y()};
  for (IViewFadeButton* arrow : {popups_.PrevArrow(), popups_.NextArrow()}) {
    if (arrow && arrow->IsPressed()) arrow->OnRelease(at);
  }
}

void CImagePreviewView::OnLButtonDblClk(POINT point) {
  if (IsCropActive()) return;
  if (Config().GetScreenWndSwitch() == 0 || !current_ || IsSlideShowRunning() || !host_) return;
  if (current_->HitTest(&point)) host_->ToggleFullScreen();
}

void CImagePreviewView::OnRButtonUp(POINT point) {
  if (CancelCrop()) return;
  ShowContextMenu(point.x, point.y);
}

void CImagePreviewView::OnMouseLeave() {
  input_.SetTracking(false);
  const QPoint screen = QCursor::pos();
  CPreviewInput::ApplyHoverZones(
      popups_,
      CPreviewInput::HoverZones(popups_, WindowRectOnScreen(), POINT{screen.x(), screen.y()},
                                host_ && host_->IsFullScreen()),
      IsSlideShowRunning());
}

void CImagePreviewView::OnKeyDown(UINT key) {
  if (key == VK_RETURN) returnPressed_ = true;
  switch (key) {
    case VK_ESCAPE:
      if (CancelCrop()) return;
      if (IsSlideShowRunning()) {
        ToggleSlideShow(false);
      } else if (host_) {
        host_->ToggleFullScreen();
      }
      return;
    case VK_PRIOR:
    case VK_LEFT:
    case VK_UP:
      Previous();
      input_.DiscardPendingKeys();
      return;
    case VK_NEXT:
    case VK_RIGHT:
    case VK_DOWN:
      Next();
      input_.DiscardPendingKeys();
      return;
    default:
      if (host_) {
        host_->DispatchAccelerator(
            CInputEvent(hwnd_, WM_KEYDOWN, key, 0, ModifierBitsOf(input_.KeyModifiers())));
      }
      return;
  }
}

void CImagePreviewView::OnKeyUp(UINT key) {
  if (key == VK_RETURN) {
    // Only the release of a press the view saw: Enter that answered a
    // question box or chose a menu item ends there.
    if (!std::exchange(returnPressed_, false)) return;
    if (!IsSlideShowRunning() && host_) host_->ToggleFullScreen();
  } else if (key == VK_F5) {
    ToggleSlideShow(!IsSlideShowRunning());
  }
}

// Folder, pictures, frames and the slide show.

bool CImagePreviewView::SetFiles(std::unique_ptr<IInternalFiles> files, const std::wstring& path) {
  if (files_ && files_ != files) {
    files_->SetProgress(nullptr);
    files_->Close();
  }
  files_ = std::move(files);
  goneShown_.clear();
  rescanAfterListing_ = false;
  stepsAfterListing_ = 0;
  // The provider never keeps a list the view no longer holds.
  if (provider_) provider_->SetFiles(files_.get());
  if (files_) files_->SetProgress(this);
  if (path.empty()) return true;
  int index = 0;
  if (!files_ || files_->IndexOf(path, &index) != 0) return false;
  files_->SetCurrentIndex(index);
  if (provider_) {
    provider_->ReleaseLoaded();
    StepIndex(0);
  }
  return true;
}

bool CImagePreviewView::TakeListing() {
  if (!files_ || !files_->IsListing()) return false;
  const int before = CurrentIndex();
  unsigned index = static_cast<unsigned>(before);
  if (files_->TakeListing(&index) != 0) return false;
  const int shown = CurrentIndex();
  // A picture still decoding is the same file under its new index.
  if (lateIndex_ == before && lateIndex_ >= 0) lateIndex_ = shown;
  int count = 0;
  files_->GetCount(&count);
  LOG(INFO) << "Folder list taken: " << count << " pictures, the shown one at " << shown;
  if (provider_) provider_->ListReordered();
  // A host that starts watching only now has missed what changed while the
  // folder was read.
  if (host_ && host_->OnFolderListed()) rescanAfterListing_ = true;
  const int steps = std::exchange(stepsAfterListing_, 0);
  if (steps != 0 && count > 1) {
    // Where those steps lead, wrapping at the ends as single steps do.
    const int target = ((shown + steps) % count + count) % count;
    if (target != shown) StepIndex(target - shown);
  }
  UpdateTitle();
  if (popups_.SlideBar()) popups_.SlideBar()->UpdatePosition();
  if (std::exchange(rescanAfterListing_, false)) OnFolderChanged(false);
  return true;
}

bool CImagePreviewView::StepIndex(int step) {
  if (!files_) return false;
  if (step != 0 && files_->IsListing()) {
    // The list holds the shown picture alone until the folder is read: the
    // step waits for it rather than going nowhere or to a wrong picture.
    stepsAfterListing_ += step;
    LOG(INFO) << "Step of " << step << " waits for the folder list";
    return true;
  }
  int count = 0;
  if (files_->GetCount(&count) != 0 || count == 0) return false;
  if (step != 0) {
    if (count < 2) return false;
    int next = CurrentIndex() + step;
    if (next < 0) {
      next = count - 1;
    } else if (next >= count) {
      next = 0;
    }
    // Makes it current; a failure leaves the current index as it was.
    std::wstring path;
    if (files_->GetPath(next, &path) != 0) return false;
    LeaveGoneShown(path);
  } else if (count <= 1) {
    files_->SetCurrentIndex(0);
  }
  // The page without a picture hides the view, and the list can fill again
  // under it: the folder read again finds a picture put back, which a second
  // start or a step then shows. The picture comes with its page, or it would
  // be loaded, fitted and named in the title under the open-file page.
  if (host_ && isHidden()) host_->ShowPicturePage();
  if (!LoadCurrent(step)) {
    zoom_.Enable(false);
    UpdateTitle();
    return false;
  }
  current_->SetBackgroundColor(background_);
  const RECT client = ClientRect();
  current_->OnResize(&client);
  UpdateTitle();
  return true;
}

void CImagePreviewView::LetGoOfPicture() {
  // A selection belongs to the picture it was made on.
  CancelCrop();
  CommitPendingTurn(false);
  if (current_ && current_ != errorPicture_.get() && provider_) provider_->Unuse(current_);
  current_ = nullptr;
}

bool CImagePreviewView::LoadCurrent(int step) {
  std::wstring path;
  if (!files_ || files_->GetPath(CurrentIndex(), &path) != 0) path.clear();
  animation_.Stop(current_);
  LetGoOfPicture();
  input_.SetCursorMode(kCursorArrow);
  origin_ = POINT{0, 0};
  lateIndex_ = -1;
  turnsWhenLoaded_ = 0;
  shownFilePath_ = path;
  shownFile_ = FileKey::Of(path);
  const int direction = step < 0 ? CImageProvide::kBackward : CImageProvide::kForward;
  // Waits for the loader, within the provider's bound.
  ImageFailure failure = ImageFailure::kNotAPicture;
  if (provider_) {
    current_ = provider_->Get(path, CurrentIndex(), direction);
    failure = provider_->GetLastFailure();
  }
  if (CRenderFactoryLease factory{services_.renderSource}) factory->ClearRescaleCache();
  if (current_) {
    ShowLoadedPicture(loadState_ == PreviewLoadState::kLoaded);
    return true;
  }
  if (failure == ImageFailure::kStillLoading) {
    // Shown when the loader's message says it is there.
    loadState_ = PreviewLoadState::kLoading;
    failure_ = failure;
    latePath_ = path;
    lateIndex_ = CurrentIndex();
    lateDirection_ = direction;
    LOG(INFO) << "Picture " << path << " still loading";
    ShowFailureTip(failure, 0);
    update();
    return false;
  }
  // Nothing to show and no reason given: an empty path, no provider.
  ShowErrorPicture(failure == ImageFailure::kNone ? ImageFailure::kNotAPicture : failure);
  return false;
}

void CImagePreviewView::ShowLoadedPicture(bool wasLoaded) {
  loadState_ = PreviewLoadState::kLoaded;
  failure_ = ImageFailure::kNone;
  StartSlideTimerOnArrival();
  HideTips();
  UpdateFrameUi();
  if (!wasLoaded) zoom_.Enable(true);
  FitToView(false);
  if (IsNativeWindow()) current_->UpdateDeviceSize();
  std::wstring path;
  if (files_ && files_->GetPath(CurrentIndex(), &path) == 0) UpdateOpenWith(GetFileExtension(path));
}

void CImagePreviewView::OnRequestDone(int key) {
  if (!provider_ || !provider_->OnRequestDone(key)) return;
  // Only the picture still asked for; one the user left is the provider's
  // to drop.
  if (loadState_ != PreviewLoadState::kLoading || lateIndex_ < 0) return;
  std::wstring path;
  if (lateIndex_ != CurrentIndex() || !files_ || files_->GetPath(CurrentIndex(), &path) != 0 ||
      path != latePath_) {
    LOG(INFO) << "Picture " << latePath_ << " arrived after the view moved on";
    return;
  }
  lateIndex_ = -1;
  // Answers at once: the provider holds the result now.
  current_ = provider_->Get(path, CurrentIndex(), lateDirection_);
  LOG(INFO) << "Picture " << path << " arrived after the wait: "
            << (current_ ? "shown" : ImageFailureLogText(provider_->GetLastFailure()));
  if (!current_) {
    turnsWhenLoaded_ = 0;
    ShowErrorPicture(provider_->GetLastFailure());
    zoom_.Enable(false);
    UpdateTitle();
    return;
  }
  ShowLoadedPicture(false);
  current_->SetBackgroundColor(background_);
  const RECT client = ClientRect();
  current_->OnResize(&client);
  TakeTurnsAskedWhileLoading();
  UpdateTitle();
  update();
}

IImageView* CImagePreviewView::ErrorPicture() {
  if (errorPicture_) return errorPicture_.get();
  CRenderFactoryLease factory{services_.renderSource};
  if (!factory) return nullptr;
  IImageView* picture = factory->CreateImageView(WindowBackgroundColor());
  if (!picture) return nullptr;
  errorPicture_.reset(picture);
  picture->SetHostWindow(hwnd_);
  picture->Load(GetExeFolder() + L"res/error.png", 0);
  return picture;
}

void CImagePreviewView::ShowErrorPicture(ImageFailure failure) {
  loadState_ = PreviewLoadState::kLoadingFailed;
  failure_ = failure;
  StartSlideTimerOnArrival();
  current_ = ErrorPicture();
  if (current_) current_->SetBackgroundColor(background_);
  FitToView(true);
  // Stays while the error picture does: the next step hides it.
  ShowFailureTip(failure, 0);
  update();
}

void CImagePreviewView::ShowFailureTip(ImageFailure failure, UINT hideAfterMs) {
  timers_.Stop(kTipsTimer);
  popups_.ShowTip(ImageFailureTextKey(failure));
  if (hideAfterMs > 0) timers_.Start(kTipsTimer, hideAfterMs);
  LOG(INFO) << "Tip shown: " << GetLangText(ImageFailureTextKey(failure));
}

bool CImagePreviewView::Previous() {
  HideTips();
  if (popups_.Navigator()) popups_.Navigator()->Hide();
  if (!IsSlideShowRunning()) return StepIndex(-1);
  StepIndex(-1);
  RestartSlideTimerWith(SlideTimerArmed() ? SlideIntervalSeconds() : 0);
  if (popups_.SlideBar()) popups_.SlideBar()->UpdatePosition();
  return true;
}

bool CImagePreviewView::Next() {
  HideTips();
  if (popups_.Navigator()) popups_.Navigator()->Hide();
  if (!IsSlideShowRunning()) {
    const bool stepped = StepIndex(1);
    ShowEndOfFolderTip();
    return stepped;
  }
  StepIndex(1);
  // The next slide waits a full interval after a step by hand.
  RestartSlideTimerWith(SlideTimerArmed() ? SlideIntervalSeconds() : 0);
  if (popups_.SlideBar()) popups_.SlideBar()->UpdatePosition();
  return true;
}

void CImagePreviewView::TellReducedAfterPaint() {
  if (!current_ || current_ == errorPicture_.get()) return;
  // The render library learns of the failed full decode while drawing.
  const ImageFailure reason = current_->TakeReducedNotice();
  if (reason == ImageFailure::kNone) return;
  LOG(WARNING) << "Picture " << shownFilePath_ << " shown reduced: " << ImageFailureLogText(reason);
  // Queued: a popup is shown outside this window's paint.
  IImageView* const shown = current_;
  QMetaObject::invokeMethod(
      this,
      [this, shown, reason] {
        if (current_ == shown) ShowCommandTip(ReducedPictureTextKey(reason));
      },
      Qt::QueuedConnection);
}

void CImagePreviewView::TellFrameFailure() {
  if (!current_) return;
  const ImageFailure reason = current_->TakeFrameNotice();
  if (reason == ImageFailure::kNone) return;
  if (animation_.IsPlaying()) animation_.SetPlaying(*current_, false);
  ShowFailureTip(reason, kFailureTipsMs);
}

void CImagePreviewView::HideTips() {
  timers_.Stop(kTipsTimer);
  popups_.HideTip();
}

void CImagePreviewView::ShowEndOfFolderTip() {
  if (!files_ || !popups_.Tips()) return;
  // A reason the picture is not shown says more than the end of the folder.
  if (loadState_ != PreviewLoadState::kLoaded) return;
  // Where the folder ends is not known before it is read.
  if (files_->IsListing()) return;
  int count = 0;
  if (files_->GetCount(&count) != 0) return;
  if (count != CurrentIndex() + 1 && count != 0) return;
  popups_.ShowTip(L"IDS_MAINAPP_PICTIPS");
  timers_.Start(kTipsTimer, kTipsMs);
}

bool CImagePreviewView::CloseCurrent() {
  if (files_) {
    files_->SetProgress(nullptr);
    files_->Close();
    if (provider_) provider_->SetFiles(nullptr);
    files_.reset();
    goneShown_.clear();
    rescanAfterListing_ = false;
    stepsAfterListing_ = 0;
    if (host_) host_->OnFolderListClosed();
  }
  if (current_) {
    animation_.Stop(current_);
    CommitPendingTurn(false);
    if (current_ != errorPicture_.get() && provider_) {
      provider_->Unuse(current_);
      provider_->Release(current_, true);
    }
    current_ = nullptr;
  }
  // A late picture of the closed folder is never shown.
  if (provider_) provider_->ReleaseLoaded();
  lateIndex_ = -1;
  turnsWhenLoaded_ = 0;
  loadState_ = PreviewLoadState::kNone;
  failure_ = ImageFailure::kNone;
  HideTips();
  update();
  return true;
}

std::wstring CImagePreviewView::GetCurrentPath() {
  std::wstring path;
  if (!files_ || !current_ || files_->GetPath(CurrentIndex(), &path) != 0) return {};
  return path;
}

std::wstring CImagePreviewView::GetListedPath() {
  std::wstring path;
  if (!files_ || files_->GetPath(CurrentIndex(), &path) != 0) return {};
  return path;
}

void CImagePreviewView::UpdateTitle() {
  if (!host_) return;
  const std::wstring app = GetLangText(L"IDS_MAINAPP_APPTITLE");
  std::wstring title = app;
  int count = 0;
  std::wstring path;
  std::wstring name;
  if (files_ && parentWidget() && files_->GetCount(&count) == 0 &&
      files_->GetPath(CurrentIndex(), &path) == 0 && GetFullPathFileName(path, name) &&
      !name.empty()) {
    // The position in a folder still being read is not known yet: it comes
    // with the list.
    const std::wstring position =
        files_->IsListing() ? std::wstring()
                            : GetLangText(L"IDS_MAINAPP_CODE_PRE") + L" " +
                                  std::to_wstring(count == 0 ? 0 : CurrentIndex() + 1) + L"/" +
                                  std::to_wstring(count) + L" " +
                                  GetLangText(L"IDS_MAINAPP_CODE_EXT");
    const std::wstring positionPart = position.empty() ? std::wstring() : L" - " + position;
    if (IsLoaded() && current_) {
      if (const ImageFileInfo* info = current_->GetImageInfo()) {
        const std::wstring size = KeptFileFacts(*info).size;
        title = name + L" (" + info->text[kInfoWidth] + L" * " + info->text[kInfoHeight] +
                (size.empty() ? std::wstring() : L", " + size) + L") - " + app + positionPart +
                L" " + ZoomText(current_->GetZoom());
      }
    } else if (!IsLoaded()) {
      title = name + L" - " + app + positionPart;
    }
  }
  host_->SetTitle(title.empty() ? app : title);
}

void CImagePreviewView::UpdateFrameUi() {
  if (current_) animation_.Start(*current_, IsSlideShowRunning());
}

bool CImagePreviewView::StepFrameBack() {
  if (!current_) return false;
  animation_.StepFrame(*current_, -1);
  TellFrameFailure();
  update();
  return true;
}

bool CImagePreviewView::StepFrameForward() {
  if (!current_) return false;
  animation_.StepFrame(*current_, 1);
  TellFrameFailure();
  update();
  return true;
}

bool CImagePreviewView::SetAnimationPlaying(bool play) {
  if (!current_) return false;
  if (!current_->IsAnimated()) return true;
  animation_.SetPlaying(*current_, play);
  TellFrameFailure();
  update();
  return true;
}

void CImagePreviewView::ToggleSlideShow(bool on) {
  // Starting needs a picture, shown or on its way; stopping never does, or a
  // show whose picture went away could not be left.
  if (on && !current_ && !IsPictureLoading()) return;
  slideShow_.SetRunning(on);
  if (on) {
    if (host_ && !host_->IsFullScreen()) host_->ToggleFullScreen();
    if (IViewSlideBar* bar = popups_.SlideBar()) {
      bar->Show(true);
      bar->OnSlideShowStart(SlideIntervalSeconds(), true);
    }
  } else {
    background_ = kLightBackground;
    if (current_) current_->SetBackgroundColor(background_);
    update();
    fullScreenColor_ = background_;
    if (popups_.SlideBar()) popups_.SlideBar()->Show(false);
    if (host_ && host_->IsFullScreen()) host_->ToggleFullScreen();
  }
  StopSlideTimer();
  if (on) {
    int count = 0;
    if (!files_ || files_->GetCount(&count) != 0) count = 0;
    if (slideShow_.Arm(count)) RestartSlideTimerWith(SlideIntervalSeconds());
  }
  if (!on) FitToView(true);
  UpdateFrameUi();
}

void CImagePreviewView::OnSlideTimer() {
  if (!files_) return;
  int count = 0;
  if (files_->GetCount(&count) != 0) return;
  int step = 0;
  switch (slideShow_.NextStep(count, CurrentIndex(), Config(), &step)) {
    case CPreviewSlideShow::Tick::kNothing:
      return;
    case CPreviewSlideShow::Tick::kStop:
      ToggleSlideShow(false);
      return;
    case CPreviewSlideShow::Tick::kStep:
      break;
  }
  StepIndex(step);
  if (popups_.SlideBar()) popups_.SlideBar()->UpdatePosition();
  // A slide still decoding gets its whole interval once it is there.
  if (IsPictureLoading()) RestartSlideTimerWith(SlideIntervalSeconds());
  FollowStoredSlideInterval();
}

void CImagePreviewView::FollowStoredSlideInterval() {
  // The settings program stores the interval in the shared settings while
  // the show runs: the next slide waits the new one, and the bar says it.
  const int seconds = SlideIntervalSeconds();
  if (!IsTimerRunning(kSlideTimer) || SlideIntervalMs() == static_cast<UINT>(seconds) * 1000)
    return;
  LOG(INFO) << "Slide interval now " << seconds << " s";
  RestartSlideTimerWith(seconds);
  if (popups_.SlideBar()) popups_.SlideBar()->ShowSlideInterval(seconds);
}

void CImagePreviewView::RestartSlideTimer() {
  if (!IsSlideShowRunning()) return;
  RestartSlideTimerWith(SlideIntervalSeconds());
}

void CImagePreviewView::SetSlidePlaying(bool play) {
  slideShow_.SetPlaying(play);
  StopSlideTimer();
  int count = 0;
  if (IsSlidePlaying() && files_ && files_->GetCount(&count) == 0 && count > 1)
    RestartSlideTimerWith(SlideIntervalSeconds());
}

void CImagePreviewView::SetSlideInterval(int seconds) {
  seconds = std::clamp(seconds, kMinSlideSeconds, kMaxSlideSeconds);
  Config().SetIntervalTime(seconds);
  // A paused show stays paused.
  if (IsTimerRunning(kSlideTimer)) RestartSlideTimerWith(seconds);
}

// 0 seconds only stops the timer.
void CImagePreviewView::RestartSlideTimerWith(int seconds) {
  StopSlideTimer();
  if (seconds <= 0) return;
  // A slide's time counts from its arrival: one that takes longer to decode
  // than the interval is still shown the whole interval.
  if (IsPictureLoading()) {
    slideAwaitsPicture_ = true;
    return;
  }
  timers_.Start(kSlideTimer, static_cast<UINT>(seconds) * 1000);
}

void CImagePreviewView::StopSlideTimer() {
  timers_.Stop(kSlideTimer);
  slideAwaitsPicture_ = false;
}

void CImagePreviewView::StartSlideTimerOnArrival() {
  if (std::exchange(slideAwaitsPicture_, false) && IsSlidePlaying())
    RestartSlideTimerWith(SlideIntervalSeconds());
}

bool CImagePreviewView::OnDropFiles(const std::wstring& path) {
  if (path.empty()) return false;
  int index = 0;
  if (files_ && files_->IndexOf(path, &index) == 0) {
    files_->SetCurrentIndex(index);
    StepIndex(0);
    return true;
  }
  // Refused before anything changes, as a drop on the rest of the window
  // is: the picture shown stays and the tip names the file and the reason.
  if (const wchar_t* refusal = OpenRefusalKey(path)) {
    LOG(INFO) << "Open of " << path << " refused: " << GetLangText(refusal);
    ShowRefusalTip(OpenRefusalText(path, refusal));
    return false;
  }
  auto list = std::make_unique<CDiscFiles>();
  if (!list->Open(path)) return false;
  CloseCurrent();
  if (host_ && !host_->LoadFolder(std::move(list), path)) {
    host_->ShowDefaultPage();
    return false;
  }
  return true;
}

int CImagePreviewView::OnItemChanged(int index) {
  if (host_ && !host_->IsFullScreen() && index == CurrentIndex()) StepIndex(0);
  return 0;
}

}  // namespace LM
