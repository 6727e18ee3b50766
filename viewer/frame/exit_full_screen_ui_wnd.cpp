/*
 * Drives the exit-full-screen button. Create attaches a native overlay handle, routes its window
 * messages to OnMessage and hands the handle to the layered drawer, which composes the skin and
 * the label. SetVisible starts a window timer whose ticks reach FadeStep through OnMessage;
 * FadeStep moves the drawer's alpha by kAlphaStep towards 255 or 0, and hides the widget at 0.
 * showing_ holds the fade's direction and fadeTimer_ whether a fade runs. A left press and release
 * swap the skin, and the release then ends the slide show or leaves full screen.
 */
#include "viewer/frame/exit_full_screen_ui_wnd.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/lang_manager.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/overlay_placement.h"
#include "viewer/view/preview_host.h"
#include "viewer/frame/resource_image.h"

namespace LM {

CExitFullScreenUiWnd::CExitFullScreenUiWnd(IPreviewHost* mainWnd, CImagePreviewView* view)
    : mainWnd_(mainWnd), view_(view) {
  setObjectName(QStringLiteral("ExitFullScreenWnd"));
  resize(72, 72);
  setCursor(Qt::PointingHandCursor);
}

CExitFullScreenUiWnd::~CExitFullScreenUiWnd() {
  // The timer and queued messages die with the handle, before the members.
  if (hwnd_) UnregisterWindow(hwnd_);
}

bool CExitFullScreenUiWnd::Create(HWND owner) {
  // A second Create would attach a second handle, so it is refused.
  if (hwnd_) return false;
  hwnd_ = AttachOverlay(this, owner);
  if (!hwnd_) return false;
  // The handler captures this; the destructor unregisters the handle before the members go.
  SetWindowMessageHandler(hwnd_, [this](UINT msg, WPARAM wParam, LPARAM lParam) {
    return OnMessage(msg, wParam, lParam);
  });
  // SetSkins runs before Attach, so Attach's own Update resizes the widget from 72 × 72 to the
  // normal skin's size.
  LoadSkins();
  drawer_.Attach(hwnd_);
  drawer_.SetFontFace(L"微软雅黑");
  drawer_.SetTextColor(kLabelColor);
  drawer_.SetTextOffset(kLabelOffsetX, kLabelOffsetY);
  UpdateText();
  // Created hidden with showing_ false, so the first SetVisible(true) is not skipped.
  hide();
  return true;
}

LRESULT CExitFullScreenUiWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  // The fadeTimer_ check drops a tick already queued when StopFade killed the timer.
  if (msg == WM_TIMER && fadeTimer_ && wParam == kFadeTimer) FadeStep();
  return 0;
}

void CExitFullScreenUiWnd::LoadSkins() {
  SetSkins(LoadResourceImage(L"NORMAL_SKIN_EXIT_NOR", L"PIC"),
           LoadResourceImage(L"NORMAL_SKIN_EXIT_HOV", L"PIC"));
}

void CExitFullScreenUiWnd::SetSkins(const QImage& normal, const QImage& hover) {
  normal_ = normal;
  hover_ = hover;
  drawer_.SetImage(normal_);
  drawer_.Update();
}

void CExitFullScreenUiWnd::UpdateText() { drawer_.SetText(GetLangText(L"IDS_MAINAPP_CODE_EXIT")); }

RECT CExitFullScreenUiWnd::ViewRect() const {
  if (view_) {
    const QRect r = ScreenRectOf(view_);
    // RECT's right and bottom are left + width and top + height: a view at x 100, 800 wide, gives
    // right 900.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  return placedIn_;
}

void CExitFullScreenUiWnd::PlaceInView(const RECT& viewRect) { placedIn_ = viewRect; }

void CExitFullScreenUiWnd::SetVisible(bool visible) {
  if (!hwnd_ || visible == showing_) return;
  if (visible) {
    // At the view's own top: on a monitor below another, the screen's
    // y = 0 lies on the other monitor.
    const RECT view = ViewRect();
    drawer_.SetAlpha(0);
    // The right edge meets the view's right: with a 72-px skin and right 900, x is 828.
    MoveToScreenPoint(this, QPoint(view.right - normal_.width(), view.top));
    raise();
    show();
  } else {
    // Hiding jumps to full opacity even from the middle of a fade-in, then fades out from there.
    drawer_.SetAlpha(255);
  }
  showing_ = visible;
  // Any fade still running is killed before the new timer starts.
  StopFade();
  fadeTimer_ = ::SetTimer(hwnd_, kFadeTimer, kFadeIntervalMs);
  drawer_.Update();
}

void CExitFullScreenUiWnd::StopFade() {
  if (fadeTimer_ && hwnd_) ::KillTimer(hwnd_, fadeTimer_);
  fadeTimer_ = 0;
}

void CExitFullScreenUiWnd::FadeStep() {
  int alpha = drawer_.GetAlpha();
  if (showing_) {
    // At 5 per 10 ms, 0 to 255 takes 51 ticks, about half a second.
    alpha += kAlphaStep;
    if (alpha >= 255) {
      StopFade();
      alpha = 255;
    }
  } else {
    alpha -= kAlphaStep;
    if (alpha <= 0) {
      StopFade();
      alpha = 0;
      // Hidden only once fully transparent; a fade-in never calls show, as SetVisible already did.
      hide();
    }
  }
  drawer_.SetAlpha(static_cast<BYTE>(alpha));
  drawer_.Update();
}

void CExitFullScreenUiWnd::SetHover(std::uint32_t flags) {
  // The hover bit is checked first, so with both bits set the hover skin wins; with neither, the
  // skin stays but is still recomposed.
  if (flags & 0x200) {
    drawer_.SetImage(hover_);
  } else if (flags & 0x100) {
    drawer_.SetImage(normal_);
  }
  drawer_.Update();
}

void CExitFullScreenUiWnd::SetHoverPicture(bool hover) {
  drawer_.SetImage(hover ? hover_ : normal_);
  drawer_.Update();
}

RECT CExitFullScreenUiWnd::WindowRect() const {
  const QRect r = ScreenRectOf(this);
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CExitFullScreenUiWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawer_.Paint(painter);
}

void CExitFullScreenUiWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SetHoverPicture(true);
  pressed_ = true;
}

void CExitFullScreenUiWnd::mouseReleaseEvent(QMouseEvent* event) {
  // A release with no left press before it is ignored.
  if (event->button() != Qt::LeftButton || !pressed_) return;
  // The hover skin stays only when the pointer is still inside the button.
  SetHoverPicture(rect().contains(event->position().toPoint()));
  pressed_ = false;
  // Gone at once, and no longer counted as showing: the next time the
  // pointer comes near it fades in again.
  StopFade();
  showing_ = false;
  drawer_.SetAlpha(255);
  hide();
  // While a slide show runs, the click only stops it and full screen stays.
  if (view_ && view_->IsSlideShowRunning()) {
    view_->ToggleSlideShow(false);
  } else if (mainWnd_) {
    mainWnd_->ToggleFullScreen();
  }
}

}  // namespace LM
