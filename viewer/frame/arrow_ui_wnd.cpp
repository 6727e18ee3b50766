/*
 * Runs a fading arrow button on window timers. Create attaches the overlay and routes its messages
 * to OnMessage, which passes WM_TIMER ticks to FadeStep or Step. ShowArrow sets the starting alpha
 * and direction, and FadeStep moves alpha up to 255 or down to 0, hiding the widget at 0. A left
 * press steps once and starts the repeat timer, which a release, ReleaseElsewhere or hiding stops.
 * Both timers need the handle from Create.
 */
#include "viewer/frame/arrow_ui_wnd.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/win/ui/window_messages.h"
#include "viewer/frame/overlay_placement.h"
#include "viewer/frame/resource_image.h"

namespace LM {

CArrowUiWnd::CArrowUiWnd(const Traits& traits, IPreviewHost* mainWnd, std::function<void()> step)
    : traits_(traits), mainWnd_(mainWnd), step_(std::move(step)) {
  setObjectName(QString::fromWCharArray(traits.windowName));
  resize(kSize, kSize);
}

CArrowUiWnd::~CArrowUiWnd() {
  // Timers and queued messages die with the handle, before the members.
  if (hwnd_) UnregisterWindow(hwnd_);
}

bool CArrowUiWnd::Create(HWND owner) {
  // A second Create is refused, so the handle and its message handler are set only once.
  if (hwnd_) return false;
  hwnd_ = AttachOverlay(this, owner);
  if (!hwnd_) return false;
  SetWindowMessageHandler(hwnd_, [this](UINT msg, WPARAM wParam, LPARAM lParam) {
    return OnMessage(msg, wParam, lParam);
  });
  for (int i = 0; i < 4; ++i) pictures_[i] = LoadResourceImage(traits_.pictures[i], L"PIC");
  face_ = kNormal;
  alpha_ = 0;
  hide();
  return true;
}

LRESULT CArrowUiWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  if (msg != WM_TIMER) return 0;
  // A tick acts only while its stored id is nonzero, so a tick already queued when StopTimer ran
  // does nothing.
  if (fadeTimer_ && wParam == kFadeTimer) FadeStep();
  else if (repeatTimer_ && wParam == kRepeatTimer) Step();
  return 0;
}

void CArrowUiWnd::ShowArrow(bool visible) {
  // A repeated call in the same direction returns here, so a fade already under way is not
  // restarted.
  if (!hwnd_ || visible == shown_) return;
  if (visible) {
    alpha_ = 0;
    raise();
    show();
  } else {
    // A fade out starts from fully opaque, even when a fade in was only halfway.
    alpha_ = 255;
  }
  shown_ = visible;
  StartFade();
  update();
}

void CArrowUiWnd::StartFade() { fadeTimer_ = ::SetTimer(hwnd_, kFadeTimer, kFadeIntervalMs); }

void CArrowUiWnd::StopTimer(UINT_PTR& id) {
  if (id && hwnd_) ::KillTimer(hwnd_, id);
  id = 0;
}

void CArrowUiWnd::FadeStep() {
  if (shown_) {
    // Starting from 0 in steps of 5, the last increment reaches 250 and the next tick sets 255.
    // That is 51 ticks of 10 ms, about half a second.
    if (alpha_ >= 255 - kAlphaStep) {
      StopTimer(fadeTimer_);
      alpha_ = 255;
    } else {
      alpha_ += kAlphaStep;
    }
  } else {
    if (alpha_ <= kAlphaStep) {
      StopTimer(fadeTimer_);
      alpha_ = 0;
      hide();
    } else {
      alpha_ -= kAlphaStep;
    }
  }
  update();
}

void CArrowUiWnd::Step() {
  if (step_) step_();
}

void CArrowUiWnd::SetFace(Face face) {
  face_ = face;
  update();
}

void CArrowUiWnd::SetFaceByPointer(std::uint32_t flags) {
  if (flags & traits_.hoverFlag) SetFace(kHover);
  else if (flags & traits_.normalFlags) SetFace(kNormal);
  else update();
}

void CArrowUiWnd::SetHoverPicture(bool hover) { SetFace(hover ? kHover : kNormal); }

void CArrowUiWnd::PlaceArrow(const RECT& viewRect) {
  MoveToScreenPoint(this, PlaceFor(viewRect, traits_.rightEdge).topLeft());
}

QRect CArrowUiWnd::PlaceFor(const RECT& viewRect, bool rightEdge) {
  // Example: a view of 0,0 to 800,600 gives x = 718 on the right edge or 10 on the left, and y =
  // (600 - 72) / 2 = 264.
  const int x = rightEdge ? viewRect.right - kSize - kEdgeGap : viewRect.left + kEdgeGap;
  const int y = viewRect.top + (viewRect.bottom - viewRect.top - kSize) / 2;
  return QRect(x, y, kSize, kSize);
}

void CArrowUiWnd::ReleaseElsewhere(POINT screenPoint) {
  SetFace(kNormal);
  pressed_ = false;
  // A release over the button keeps it shown; a release elsewhere fades out a shown button.
  if (!ScreenRectOf(this).contains(QPoint(screenPoint.x, screenPoint.y)) && shown_) {
    alpha_ = 255;
    shown_ = false;
    StartFade();
  }
  StopTimer(repeatTimer_);
}

void CArrowUiWnd::SetFacePicture(Face face, const QImage& picture) {
  pictures_[face] = picture;
  update();
}

RECT CArrowUiWnd::WindowRect() const {
  QRect r = ScreenRectOf(this);
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CArrowUiWnd::paintEvent(QPaintEvent*) {
  const QImage& picture = pictures_[face_];
  // A missing picture leaves the face empty.
  if (picture.isNull() || alpha_ <= 0) return;
  QPainter painter(this);
  painter.setOpacity(alpha_ / 255.0);
  painter.drawImage(QPoint(0, 0), picture);
}

void CArrowUiWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SetFace(kPressed);
  pressed_ = true;
  Step();
  // The first step already happened above; this timer repeats it every 500 ms while the button is
  // held.
  if (hwnd_) repeatTimer_ = ::SetTimer(hwnd_, kRepeatTimer, kRepeatIntervalMs);
}

void CArrowUiWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The face is hover when released over the button and normal when the pointer was dragged off
  // it.
  SetFace(rect().contains(event->position().toPoint()) ? kHover : kNormal);
  pressed_ = false;
  StopTimer(repeatTimer_);
}

void CArrowUiWnd::hideEvent(QHideEvent*) {
  // Hidden with the main window (tray, minimise): nothing keeps stepping.
  StopTimer(repeatTimer_);
  pressed_ = false;
}

}  // namespace LM
