/*
 * Builds the preview widget, registers it as a native window and funnels Qt input, window timers
 * and loader notices into one dispatcher, ProcessWindowMessage, which calls the On* handlers.
 * Create must come before anything that needs hwnd_: it registers the window and runs OnCreate,
 * which makes the popups and the image provider. Timers are tracked in runningTimers_, one bit per
 * entry of kTimerIds, so OnTimer ignores ticks of stopped timers, and hiding or destroying the
 * view can stop them all. Painting fills the background, then lets the shown render object draw
 * itself at origin_.
 */
#include "viewer/image_preview_view.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include "common/lang_observer_list.h"
#include "common/user_config.h"
#include "platform/soui/virtual_keys.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/device_context.h"
#include "render/image_view.h"
#include "render/lumoblit.h"
#include "viewer/image_load_thread.h"
#include "viewer/image_provide.h"
#include "viewer/preview_host.h"
#include "viewer/render_factory_lease.h"
#include "viewer/render_library_loader.h"
#include "viewer/view_messages.h"

namespace LM {

namespace {

// The order here fixes each timer's bit in runningTimers_: kSlideTimer sits at index 3, so its bit
// is 0x8.
constexpr std::array<UINT, 6> kTimerIds = {
    CImagePreviewView::kFrameTimer, CImagePreviewView::kZoomEndTimer,
    CImagePreviewView::kZoomAnimationTimer, CImagePreviewView::kSlideTimer,
    CImagePreviewView::kTipsTimer, CImagePreviewView::kNavigatorTimer};

// An id missing from kTimerIds yields 0, so IsTimerRunning is false for it and StartTimer and
// StopTimer leave every bit alone.
std::uint32_t TimerBit(UINT id) {
  for (std::size_t i = 0; i < kTimerIds.size(); ++i) {
    if (kTimerIds[i] == id) return 1u << i;
  }
  return 0;
}

// COLORREF keeps red in the low byte, then green, then blue; 0x00FF8000 gives red 0x00, green
// 0x80, blue 0xFF.
QColor ToQColor(COLORREF color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Unpacks the widget-relative x and y that the Qt mouse handlers below pack with view::MakeLParam.
POINT PointFromLParam(LPARAM lParam) {
  return POINT{view::XFromLParam(lParam), view::YFromLParam(lParam)};
}

}  // namespace

// random_ is seeded from the steady clock, so two views get different sequences.
CImagePreviewView::CImagePreviewView(IPreviewHost* host, Services services)
    : host_(host),
      services_(services),
      random_(static_cast<std::mt19937::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count())) {
  // Only the render source gets a default here; a null config is resolved on each use by Config(),
  // and null popups leave every popup member empty.
  if (!services_.renderSource) services_.renderSource = &CRenderLibraryLoader::Instance();
  // Every pixel is painted by the view: background or picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, moves with no button held would not arrive, and the hover zones that fade
  // the arrows in would never update.
  setMouseTracking(true);
  // Strong focus lets the view take keys by click and by Tab, so keyPressEvent reaches the window
  // procedure.
  setFocusPolicy(Qt::StrongFocus);
}

CImagePreviewView::~CImagePreviewView() {
  // First, so that no timer tick or queued message reaches a view that is
  // half gone.
  StopAllTimers();
  // After unregistering, messages aimed at hwnd_ no longer reach this object.
  if (hwnd_) UnregisterWindow(hwnd_);
  hwnd_ = nullptr;
  // Leaving the list keeps OnLanguageChanged from being called on a destroyed view.
  GetLangObserverList()->Remove(this);
  qApp->removeEventFilter(this);

  // While errorShown_ is set, current_ is not handed back to the provider; otherwise the provider
  // is told it is no longer in use before the provider itself goes.
  if (current_ && !errorShown_ && provider_) provider_->Unuse(current_);
  current_ = nullptr;
  provider_.reset();
  errorPicture_.reset();
  nextArrow_.reset();
  prevArrow_.reset();
  navigator_.reset();
  percentPopup_.reset();
  exitButton_.reset();
  tipsPopup_.reset();
  floatStatusBar_.reset();
  slideBar_.reset();
  frameBar_.reset();
  imageBar_.reset();
  // The view is the folder list's progress observer; detaching it before Close keeps Close from
  // reporting into a view that is being torn down.
  if (files_) {
    files_->SetProgress(nullptr);
    files_->Close();
  }
}

HWND CImagePreviewView::Create(QWidget* parent, const std::wstring& windowText) {
  // A second call returns the window already made and changes neither parent nor title.
  if (hwnd_) return hwnd_;
  setParent(parent);
  setWindowTitle(QString::fromStdWString(windowText));
  hwnd_ = RegisterWindow(this);
  // If registration fails the widget keeps its new parent and title but has no window, and no
  // handler or OnCreate runs.
  if (!hwnd_) return nullptr;
  // Native messages for hwnd_ (timer ticks, loader notices, pre-scaler repaints) enter the same
  // dispatcher as Qt input.
  SetWindowMessageHandler(hwnd_, [this](UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    ProcessWindowMessage(msg, wParam, lParam, result);
    return result;
  });
  LRESULT result = 0;
  // Sent directly, so the popups and provider exist by the time Create returns.
  ProcessWindowMessage(view::kCreate, 0, 0, result);
  return hwnd_;
}

void CImagePreviewView::OnCreate() {
  GetLangObserverList()->Add(this);

  // With no popup factory none of the popups exist; every later use checks its pointer first.
  if (IPreviewPopupFactory* popups = services_.popups) {
    floatStatusBar_ = popups->CreateFloatStatusBar(*this);
    slideBar_ = popups->CreateSlideBar(*this);
    frameBar_ = popups->CreateFrameBar(*this);
    imageBar_ = popups->CreateImageBar(*this);
    percentPopup_ = popups->CreatePercentPopup(*this);
    nextArrow_ = popups->CreateNextArrow(*this);
    prevArrow_ = popups->CreatePrevArrow(*this);
    exitButton_ = popups->CreateExitFullScreenButton(*this);
    tipsPopup_ = popups->CreateTipsPopup(*this);
    navigator_ = popups->CreateNavigator(*this);
  }
  setAcceptDrops(true);

  // files_ may still be empty here. hwnd_ is given so results can come back as
  // WM_IMAGE_REQUEST_DONE, which ProcessWindowMessage forwards to the provider.
  provider_ = std::make_unique<CImageProvide>(files_.get(), hwnd_, services_.renderSource,
                                              WindowBackgroundColor());
  ApplyCursor();
  // Until a picture is loaded, zoom is blocked in both directions.
  if (!loaded_) canZoomIn_ = canZoomOut_ = false;
  // The lease converts to false when the source yields no factory; then no render device is set
  // up.
  if (CRenderFactoryLease factory{services_.renderSource}) {
    // Names the view as the window the pre-scaler repaints.
    factory->GetRenderDevice(hwnd_);
  }
}

bool CImagePreviewView::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result) {
  // Only kEraseBackground returns true, and result is always 0; the other cases return false even
  // after their handler ran.
  result = 0;
  switch (msg) {
    case view::kCreate:
      OnCreate();
      return false;
    case WM_PAINT:
      // The pre-scaler's notice that a level is ready: wParam is ignored.
      update();
      return false;
    case view::kEraseBackground:
      // Claimed so nothing erases under the opaque painting, which would flicker.
      return true;
    case view::kKeyDown:
      // wParam holds the virtual key that keyPressEvent mapped from Qt's key.
      OnKeyDown(static_cast<UINT>(wParam));
      return false;
    case view::kKeyUp:
      OnKeyUp(static_cast<UINT>(wParam));
      return false;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return false;
    case view::kMouseMove:
      OnMouseMove(PointFromLParam(lParam));
      return false;
    case view::kLButtonDown:
      OnLButtonDown(PointFromLParam(lParam));
      return false;
    case view::kLButtonUp:
      OnLButtonUp(PointFromLParam(lParam));
      return false;
    case view::kLButtonDblClk:
      OnLButtonDblClk(PointFromLParam(lParam));
      return false;
    case view::kRButtonUp:
      OnRButtonUp(PointFromLParam(lParam));
      return false;
    case view::kMouseLeave:
      OnMouseLeave();
      return false;
    case WM_IMAGE_REQUEST_DONE:
      // lParam carries the finished request's number.
      if (provider_) provider_->OnRequestDone(static_cast<int>(lParam));
      return false;
    default:
      return false;
  }
}

bool CImagePreviewView::FilterKey(UINT key) {
  // Only Escape is claimed, and it counts as handled even when no slide show was running.
  if (key != view::kVkEscape) return false;
  if (slideRunning_) ToggleSlideShow(false);
  return true;
}

void CImagePreviewView::OnTimer(UINT_PTR id) {
  // Each branch also checks the running bit, so a tick that was already queued when its timer
  // stopped does nothing.
  if (id == kFrameTimer && IsTimerRunning(kFrameTimer)) {
    if (!current_) return;
    current_->NextFrame();
    // Re-armed with the new frame's delay, so frames of different lengths keep their own timing.
    StartFrameTimer();
    update();
  } else if (id == kZoomEndTimer && IsTimerRunning(kZoomEndTimer)) {
    // The zoom-end and tips timers act once: stopped on their first tick, they hide their popup.
    StopTimer(kZoomEndTimer);
    if (percentPopup_) percentPopup_->ShowPopup(false);
  } else if (id == kTipsTimer && IsTimerRunning(kTipsTimer)) {
    StopTimer(kTipsTimer);
    if (tipsPopup_) tipsPopup_->ShowPopup(false);
  } else if (id == kZoomAnimationTimer && IsTimerRunning(kZoomAnimationTimer)) {
    OnZoomAnimationTimer();
  } else if (id == kSlideTimer && IsTimerRunning(kSlideTimer)) {
    // With no picture the slide tick is skipped but its timer keeps running.
    if (current_) OnSlideTimer();
  } else if (id == kNavigatorTimer && IsTimerRunning(kNavigatorTimer)) {
    OnNavigatorTimer();
  }
}

void CImagePreviewView::Paint(HDC dc) {
  // A view without a picture shows its background, never what was there.
  dc->Painter().fillRect(rect(), ToQColor(background_));
  if (!current_) return;
  const RECT client = ClientRect();
  SIZE display{};
  current_->GetDisplaySize(&display);
  // The destination is at least the client size and grows to the picture's: a 800x600 view with a
  // 1200x400 picture gets 0,0,1200,600.
  const RECT destination{0, 0, std::max<LONG>(client.right, display.cx),
                         std::max<LONG>(client.bottom, display.cy)};
  current_->Paint(dc, &destination, &client, &origin_, 0);
}

void CImagePreviewView::paintEvent(QPaintEvent*) {
  // CDeviceContext wraps the painter, so Paint's device-context calls draw on this widget.
  QPainter painter(this);
  CDeviceContext dc(painter);
  Paint(&dc);
}

void CImagePreviewView::SetBackgroundColor(COLORREF color) {
  // Both colours take the value, so windowed and full-screen views agree until UpdateLayout copies
  // one into the other.
  background_ = color;
  fullScreenColor_ = color;
  if (current_) current_->SetBackgroundColor(color);
  update();
}

void CImagePreviewView::UpdateLayout() {
  // Without a host the geometry is left as it is.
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
      // In full screen background_ takes the full-screen colour, which SetBackgroundColor or the
      // windowed branch last set.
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
    // 27 pixels stands in when the host reports no caption height.
    if (caption <= 0) caption = 27;
    // The view sits 2 pixels in from each side; a 1000-pixel host gives 996, and tiny hosts clamp
    // to 0 instead of a negative size.
    const int width = std::max(0, static_cast<int>(hostRect.right - hostRect.left) - 4);
    const int height = std::max(0, static_cast<int>(hostRect.bottom - hostRect.top) - caption -
                                       IPreviewHost::kToolBarHeight);
    setGeometry(hostRect.left + 2, hostRect.top + caption, width, height);
    if (current_) {
      current_->SetBackgroundColor(background_);
      update();
      // The windowed colour is copied out, so entering full screen keeps it; the tool bar shows
      // only while a picture is shown.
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
  // The render object learns the new size before fitting or centring measure against it.
  if (current_) {
    const RECT client = ClientRect();
    current_->OnResize(&client);
  }
  // The fit request is used once and cleared, so later layouts only keep the centre.
  if (fitOnNextLayout_) {
    FitToView(true);
    fitOnNextLayout_ = false;
  } else {
    KeepCentre(previous);
  }
  // Only a window the system still knows gets its device resized.
  if (IsNativeWindow() && current_) current_->UpdateDeviceSize();
  PlacePopups();
  update();
}

void CImagePreviewView::PlacePopups() {
  // Popups are placed in screen coordinates, so each takes the view's rectangle on screen; absent
  // popups are skipped.
  const RECT r = WindowRectOnScreen();
  if (slideBar_) slideBar_->PlaceInView(r);
  if (prevArrow_) prevArrow_->PlaceInView(r);
  if (nextArrow_) nextArrow_->PlaceInView(r);
  if (imageBar_) imageBar_->PlaceInView(r);
  if (frameBar_) frameBar_->PlaceInView(r);
  if (percentPopup_) percentPopup_->PlaceInView(r);
  if (tipsPopup_) tipsPopup_->PlaceInView(r);
  if (exitButton_) exitButton_->PlaceInView(r);
  if (navigator_) navigator_->PlaceInView(r);
}

// A move changes no size, so no relayout runs; the popups still need to follow the view on screen.
void CImagePreviewView::OnHostMoved() {
  if (IsNativeWindow() && current_) current_->UpdateDeviceSize();
  PlacePopups();
}

void CImagePreviewView::OnLanguageChanged() {
  // The title is rebuilt first, then each popup that shows text of its own refreshes it.
  UpdateTitle();
  if (exitButton_) exitButton_->RefreshTexts();
  if (floatStatusBar_) floatStatusBar_->RefreshTexts();
  if (slideBar_) slideBar_->RefreshTexts();
  if (imageBar_) imageBar_->RefreshTexts();
  if (frameBar_) frameBar_->RefreshTexts();
}

// An id outside kTimerIds always reads as stopped.
bool CImagePreviewView::IsTimerRunning(UINT id) const { return (runningTimers_ & TimerBit(id)) != 0; }

void CImagePreviewView::StartTimer(UINT id, UINT elapseMs) {
  // With no window no timer starts and no bit is set.
  if (!hwnd_) return;
  // The bit is set only when the timer was really made; frameDelayMs_ records the requested delay
  // either way.
  if (SetTimer(hwnd_, id, elapseMs) != 0) runningTimers_ |= TimerBit(id);
  if (id == kFrameTimer) frameDelayMs_ = elapseMs;
}

void CImagePreviewView::StartFrameTimer() {
  // Needs a current picture. A frame delay of 0 or less becomes 1 ms.
  StartTimer(kFrameTimer, static_cast<UINT>(std::max(current_->GetFrameDelay(), 1)));
}

void CImagePreviewView::StopTimer(UINT id) {
  // Timers whose bit is clear are not killed again.
  if (!IsTimerRunning(id)) return;
  if (hwnd_) KillTimer(hwnd_, id);
  // The bit is cleared even without a window, so the bookkeeping never claims a timer is running.
  runningTimers_ &= ~TimerBit(id);
}

void CImagePreviewView::StopAllTimers() {
  for (UINT id : kTimerIds) StopTimer(id);
}

void CImagePreviewView::hideEvent(QHideEvent*) {
  // A hidden view animates, zooms and steps nothing; showing it again
  // resumes the animation and the slide show.
  if (IsTimerRunning(kZoomAnimationTimer) && current_) current_->SetUseDevice(false);
  StopAllTimers();
  if (percentPopup_) percentPopup_->ShowPopup(false);
  if (tipsPopup_) tipsPopup_->ShowPopup(false);
}

void CImagePreviewView::showEvent(QShowEvent*) { ResumeTimers(); }

void CImagePreviewView::ResumeTimers() {
  // Without a picture nothing resumes, and the flags stay set for a later show.
  if (!current_) return;
  // The frame timer restarts only while playback is on, the picture is animated and the timer is
  // not already running.
  if (animationPlaying_ && current_->IsAnimated() && !IsTimerRunning(kFrameTimer)) {
    StartFrameTimer();
  }
  // The slide timer restarts only if it ran before hiding and steps remain; a stored 30 seconds is
  // clamped to 20, giving 20000 ms.
  if (slideRunning_ && slideTimerRunning_ && stepsRemaining_ > 0 && !IsTimerRunning(kSlideTimer)) {
    StartTimer(kSlideTimer, static_cast<UINT>(SlideIntervalSeconds()) * 1000);
  }
}

// In widget coordinates, so its left and top are always 0.
RECT CImagePreviewView::ClientRect() const { return RECT{0, 0, width(), height()}; }

// Used to place popups and to test hover zones, which both work on screen coordinates.
RECT CImagePreviewView::WindowRectOnScreen() const {
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  return RECT{topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height()};
}

bool CImagePreviewView::IsNativeWindow() const { return hwnd_ && ::IsWindow(hwnd_); }

CUserConfig& CImagePreviewView::Config() const {
  // A config passed in the services wins over the process-wide instance.
  return services_.config ? *services_.config : *CUserConfig::GetInstance();
}

int CImagePreviewView::SlideIntervalSeconds() const {
  // A stored 0 would make the slide timer fire without pause.
  return std::clamp<int>(Config().GetIntervalTime(), kMinSlideSeconds, kMaxSlideSeconds);
}

// Qt's input, turned into the messages of the window procedure.

void CImagePreviewView::keyPressEvent(QKeyEvent* event) {
  // The keypad flag goes to the mapping along with the key.
  const UINT key = SOUI::VirtualKeyFromQtKey(event->key(),
                                             (event->modifiers() & Qt::KeypadModifier) != 0);
  // Kept because the key message carries only the key; OnKeyDown reads these for the host's
  // accelerators.
  keyModifiers_ = event->modifiers();
  // Accepted even when the key has no mapping, so it never travels on to the parent.
  event->accept();
  if (key == 0) return;
  LRESULT result = 0;
  ProcessWindowMessage(view::kKeyDown, key, 0, result);
}

void CImagePreviewView::keyReleaseEvent(QKeyEvent* event) {
  event->accept();
  // A held key repeats its press only, as on the system the code expects.
  if (event->isAutoRepeat()) return;
  // The release is mapped the same way as the press, so OnKeyUp sees the same virtual key.
  const UINT key = SOUI::VirtualKeyFromQtKey(event->key(),
                                             (event->modifiers() & Qt::KeypadModifier) != 0);
  if (key == 0) return;
  LRESULT result = 0;
  ProcessWindowMessage(view::kKeyUp, key, 0, result);
}

void CImagePreviewView::mouseMoveEvent(QMouseEvent* event) {
  // The widget-relative position is packed like a mouse message's lParam.
  const QPoint p = event->position().toPoint();
  LRESULT result = 0;
  ProcessWindowMessage(view::kMouseMove, 0, view::MakeLParam(p.x(), p.y()), result);
}

void CImagePreviewView::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  LRESULT result = 0;
  // Only the left button is passed on press; the right acts on release alone.
  if (event->button() == Qt::LeftButton) {
    ProcessWindowMessage(view::kLButtonDown, 0, view::MakeLParam(p.x(), p.y()), result);
  }
}

void CImagePreviewView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  LRESULT result = 0;
  if (event->button() == Qt::LeftButton) {
    ProcessWindowMessage(view::kLButtonUp, 0, view::MakeLParam(p.x(), p.y()), result);
  } else if (event->button() == Qt::RightButton) {
    ProcessWindowMessage(view::kRButtonUp, 0, view::MakeLParam(p.x(), p.y()), result);
  }
}

void CImagePreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  LRESULT result = 0;
  if (event->button() == Qt::LeftButton) {
    ProcessWindowMessage(view::kLButtonDblClk, 0, view::MakeLParam(p.x(), p.y()), result);
  }
}

void CImagePreviewView::wheelEvent(QWheelEvent* event) {
  // Taken here rather than through the host, so a turn acts once.
  event->accept();
  // Screen coordinates, because OnMouseWheel subtracts the view's screen origin itself.
  const QPoint screen = event->globalPosition().toPoint();
  // The vertical delta goes into the high word as a wheel message carries it: one notch forward,
  // 120, gives 0x00780000, and -120 gives 0xFF880000.
  WPARAM wParam = static_cast<WPARAM>(static_cast<WORD>(event->angleDelta().y())) << 16;
  if (event->modifiers() & Qt::ControlModifier) wParam |= view::kMkControl;
  OnMouseWheel(wParam, view::MakeLParam(screen.x(), screen.y()));
}

void CImagePreviewView::leaveEvent(QEvent*) {
  LRESULT result = 0;
  ProcessWindowMessage(view::kMouseLeave, 0, 0, result);
}

void CImagePreviewView::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag with URLs is accepted; dropEvent decides what is used.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CImagePreviewView::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  // Only the first URL is used, and only when it names a local file.
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  OnDropFiles(urls.front().toLocalFile().toStdWString());
}

void CImagePreviewView::DiscardPendingKeys() {
  // processEvents below can deliver a key that calls back in here; the guard stops that nesting.
  if (discardingKeys_) return;
  // Key events already posted to this widget by Qt are dropped first.
  QCoreApplication::removePostedEvents(this, QEvent::KeyPress);
  QCoreApplication::removePostedEvents(this, QEvent::KeyRelease);
  // Key repeats that piled up in the window system's queue while the
  // picture loaded are taken out and dropped, not turned into more loads.
  discardingKeys_ = true;
  qApp->installEventFilter(this);
  // Pumps the window system's events so queued keys meet the filter; other events, such as paints
  // and timer ticks, are handled normally meanwhile, and socket notifiers wait.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  qApp->removeEventFilter(this);
  discardingKeys_ = false;
}

bool CImagePreviewView::eventFilter(QObject* watched, QEvent* event) {
  // Outside DiscardPendingKeys every event passes.
  if (!discardingKeys_) return false;
  const QEvent::Type type = event->type();
  // Shortcut overrides are swallowed too, so a queued key cannot fire a shortcut instead.
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
      type != QEvent::ShortcutOverride) {
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys for this view or any widget in its top-level window are dropped; other windows keep
  // theirs.
  return widget && (widget == this || widget->window() == window());
}

}  // namespace LM
