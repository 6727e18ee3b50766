// The image view's zoom, scrolling, mouse, wheel, keys and hover zones.

#include <algorithm>
#include <cstdio>

#include <QCursor>
#include <QGuiApplication>

#include "common/user_config.h"
#include "platform/win/ui/window_api.h"
#include "render/image_view.h"
#include "viewer/image_preview_view.h"
#include "viewer/preview_host.h"
#include "viewer/view_messages.h"

namespace LM {

namespace {

// Bits HoverZones sets and ApplyHoverZones reads; one point can set several, such as a side band
// and an arrow.
enum HoverZone : std::uint32_t {
  kSideBandNormal = 0x02,
  kOnPrevArrow = 0x08,
  kSideBand = 0x10,
  kOnNextArrow = 0x20,
  kSlideBand = 0x80,
  kExitQuarter = 0x100,
  kOnExitButton = 0x200,
};

// Left and top inside, right and bottom outside.
bool InRect(const RECT& r, POINT p) {
  // A rectangle 10 wide from 0 takes x 0 to 9.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// At the largest zoom canZoomIn_ is false and the call does nothing at all.
void CImagePreviewView::ZoomInAt(const POINT* point) {
  if (!canZoomIn_) return;
  zoomDirectionIn_ = true;
  // Turning back mid-animation starts from the zoom reached so far.
  if (lastZoomDirection_ == 2 && current_) current_->SaveZoom();
  // lastZoomDirection_ is 1 after zooming in, 2 after zooming out and 0 once an animation ends.
  lastZoomDirection_ = 1;
  // Without a loaded picture only the direction bookkeeping changes.
  if (!loaded_) return;
  // The origin is captured before ZoomStep zeroes it; the animation step works from this copy.
  const POINT copy = origin_;
  cursorMode_ = kCursorZoomIn;
  // With no point, (-1,-1) is passed; ZoomStep falls back to the picture's centre whenever HitTest
  // rejects the point.
  ZoomStep(1, point ? *point : POINT{-1, -1}, copy);
}

void CImagePreviewView::ZoomOutAt(const POINT* point) {
  if (!canZoomOut_) return;
  zoomDirectionIn_ = false;
  if (lastZoomDirection_ == 1 && current_) current_->SaveZoom();
  lastZoomDirection_ = 2;
  if (!loaded_) return;
  const POINT copy = origin_;
  cursorMode_ = kCursorZoomOut;
  ZoomStep(2, point ? *point : POINT{-1, -1}, copy);
}

void CImagePreviewView::ZoomStep(int type, POINT point, POINT originCopy) {
  if (!current_) return;
  // A new step cuts short a running animation and turns device use off first.
  if (IsTimerRunning(kZoomAnimationTimer)) {
    StopTimer(kZoomAnimationTimer);
    current_->SetUseDevice(false);
  }
  // The navigator stays shown only if the picture still overflows the view.
  if (IsTimerRunning(kNavigatorTimer)) {
    StopTimer(kNavigatorTimer);
    if (!IsNavigatorNeeded() && navigator_) navigator_->Hide();
  }
  if (!current_->HitTest(&point)) {
    SIZE display{};
    current_->GetDisplaySize(&display);
    // The centre rounds up: a 801x600 picture at origin (100,50) anchors at (501,350).
    point = POINT{(display.cx + 1) / 2 + origin_.x, (display.cy + 1) / 2 + origin_.y};
  }
  zoomAnchor_ = point;
  bool more = false;
  bool zoomed = false;
  // more tells whether a further step in that direction is possible; the other direction is always
  // reopened.
  if (type == 1) {
    zoomed = current_->ZoomIn(&more, 0, nullptr, nullptr);
    canZoomIn_ = more;
    canZoomOut_ = true;
  } else {
    zoomed = current_->ZoomOut(&more, 0, nullptr, nullptr);
    canZoomIn_ = true;
    canZoomOut_ = more;
  }
  // When the level did not change, only the zoom flags are updated.
  if (!zoomed) return;
  cursorMode_ = kCursorArrow;
  // origin_ is zeroed and AnimationStep sets it from the copy or the step's result.
  origin_ = POINT{0, 0};
  // While the step moved and the device is ready, the timer carries the animation on; otherwise it
  // finished at once, the cursor turns to the hand and the percent popup hides after kZoomEndMs.
  if (AnimationStep(zoomAnchor_, originCopy)) {
    StartTimer(kZoomAnimationTimer, kZoomStepMs);
    if (loaded_ && IsNavigatorNeeded()) StartTimer(kNavigatorTimer, kZoomStepMs);
  } else {
    StopTimer(kZoomEndTimer);
    SetPanCursor(true);
    StartTimer(kZoomEndTimer, kZoomEndMs);
    if (lockZoom_) lockedZoom_ = current_->GetZoom();
  }
  zoomed_ = true;
  update();
}

bool CImagePreviewView::AnimationStep(POINT anchor, POINT originCopy) {
  if (!current_) return false;
  POINT p = anchor;
  // The render object moves the picture one step and writes the new origin into p.
  const bool moved = current_->AnimateZoomStep(0, zoomDirectionIn_, true, &originCopy, &p);
  // A zoom that did not move leaves the picture where it was.
  origin_ = moved ? p : originCopy;
  // The percentage follows every step, the last snap onto the level too.
  ShowPercentPopup();
  // True asks for another tick; false means the zoom reached its level, so the title is updated
  // and the direction reset.
  if (moved && current_->IsDeviceReady()) return true;
  UpdateTitle();
  lastZoomDirection_ = 0;
  return false;
}

// Each tick repeats the step ZoomStep began, from the origin the previous tick left.
void CImagePreviewView::OnZoomAnimationTimer() {
  const POINT copy = origin_;
  cursorMode_ = kCursorArrow;
  origin_ = POINT{0, 0};
  if (!AnimationStep(zoomAnchor_, copy)) {
    StopTimer(kZoomAnimationTimer);
    StopTimer(kZoomEndTimer);
    SetPanCursor(true);
    StartTimer(kZoomEndTimer, kZoomEndMs);
    lastZoomDirection_ = 0;
  }
  if (IsNativeWindow() && current_) current_->UpdateDeviceSize();
  // A locked zoom follows each step, so it holds the level reached when the animation stops.
  if (lockZoom_ && current_) lockedZoom_ = current_->GetZoom();
  update();
}

void CImagePreviewView::OnNavigatorTimer() {
  // The navigator refreshes on each tick while the picture overflows the view; once it fits, the
  // navigator hides and its timer stops.
  if (navigator_ && IsNavigatorNeeded()) {
    navigator_->ShowOrRefresh();
    return;
  }
  if (navigator_) navigator_->Hide();
  StopTimer(kNavigatorTimer);
}

void CImagePreviewView::ShowPercentPopup() {
  if (!percentPopup_ || !current_) return;
  wchar_t text[32];
  // Rounded to whole percent: a zoom of 1.5 reads 150%.
  std::swprintf(text, 32, L"%.0f%%", current_->GetZoom() * 100.0);
  percentPopup_->SetPopupText(text);
  percentPopup_->ShowPopup(true);
}

RECT CImagePreviewView::FitRect() const {
  RECT rect = ClientRect();
  // Full screen fits edge to edge; windowed, a 5-pixel margin is taken from each side of a
  // dimension wider than 30, so 800x600 becomes 5,5,795,595.
  if (!host_ || !host_->IsFullScreen()) {
    if (Width(rect) > 30) {
      rect.left += kFitMargin;
      rect.right -= kFitMargin;
    }
    if (Height(rect) > 30) {
      rect.top += kFitMargin;
      rect.bottom -= kFitMargin;
    }
  }
  return rect;
}

void CImagePreviewView::FitToView(bool fit) {
  if (!current_) return;
  const RECT rect = FitRect();
  // In both branches the picture counts as not zoomed and both zoom directions reopen.
  zoomed_ = false;
  // Asked not to fit while the zoom is locked, the locked level returns instead; a requested fit
  // also updates the locked level.
  if (!fit && lockZoom_) {
    current_->SetZoom(lockedZoom_);
    CentrePicture();
  } else {
    current_->FitToRect(&rect);
    CentrePicture();
    if (fit && lockZoom_) lockedZoom_ = current_->GetZoom();
  }
  SetPanCursor(true);
  canZoomIn_ = canZoomOut_ = true;
  UpdateTitle();
  update();
}

void CImagePreviewView::ActualSize() {
  if (!current_) return;
  cursorMode_ = kCursorArrow;
  origin_ = POINT{0, 0};
  // Unlike a fit, actual size counts as zoomed.
  current_->ActualSize();
  CentrePicture();
  SetPanCursor(true);
  canZoomIn_ = canZoomOut_ = true;
  UpdateTitle();
  zoomed_ = true;
  update();
}

void CImagePreviewView::CentrePicture() {
  SIZE display{};
  GetDisplaySize(&display);
  // Negative values mean the picture overflows: an 800x600 view and 1000x400 picture give
  // (-100,100).
  origin_ = POINT{(width() - display.cx) / 2, (height() - display.cy) / 2};
}

void CImagePreviewView::ToggleLockZoom() {
  lockZoom_ = !lockZoom_;
  // Locking records the current level; unlocking keeps the last locked value.
  if (lockZoom_ && current_) lockedZoom_ = current_->GetZoom();
}

bool CImagePreviewView::Rotate(bool left) {
  if (current_) {
    cursorMode_ = kCursorArrow;
    origin_ = POINT{0, 0};
    const bool rotated = left ? current_->RotateLeft() : current_->RotateRight();
    // The render object writes the turn back when it is released.
    if (rotated && files_) files_->MarkChanged();
    // The turned picture is fitted and centred again; the call reports true with or without a
    // picture.
    const RECT rect = FitRect();
    current_->FitToRect(&rect);
    CentrePicture();
    update();
  }
  return true;
}

void CImagePreviewView::KeepCentre(const RECT& previousWindow) {
  SIZE display{};
  GetDisplaySize(&display);
  // The origin shifts by half the size change: 800 to 1000 wide moves it 100 right; a 1-pixel
  // change truncates to 0.
  origin_.x += (width() - Width(previousWindow)) / 2;
  // A picture pushed wholly off the left or top edge is snapped back to 0.
  if (origin_.x + display.cx < 0) origin_.x = 0;
  origin_.y += (height() - Height(previousWindow)) / 2;
  if (origin_.y + display.cy < 0) origin_.y = 0;
}

void CImagePreviewView::SetPanCursor(bool pan) {
  if (!current_) return;
  SIZE display{};
  // Nothing changes without a picture or with a zero size.
  if (!current_->GetDisplaySize(&display) || display.cx == 0 || display.cy == 0) return;
  const int old = cursorMode_;
  // Passing false leaves the mode as it is; the cursor is reapplied only when the mode changed.
  if (pan) {
    cursorMode_ = kCursorPan;
    dragging_ = false;
  }
  if (old == cursorMode_) return;
  ApplyCursor();
}

void CImagePreviewView::ApplyCursor() {
  // The zoom-in and zoom-out modes leave whatever cursor is set.
  if (cursorMode_ == kCursorPan) {
    setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
  } else if (cursorMode_ == kCursorArrow) {
    setCursor(Qt::ArrowCursor);
  }
}

void CImagePreviewView::GetDisplaySize(SIZE* size) {
  if (!size) return;
  *size = SIZE{0, 0};
  // The size is 0x0 without a picture or when the query fails; a null size is ignored.
  if (current_ && !current_->GetDisplaySize(size)) *size = SIZE{0, 0};
}

void CImagePreviewView::SetOrigin(POINT origin) {
  origin_ = origin;
  update();
}

bool CImagePreviewView::IsNavigatorNeeded() {
  if (!navigator_) return false;
  SIZE display{};
  GetDisplaySize(&display);
  // True when the picture is wider or taller than the view, and never without a navigator.
  return width() < display.cx || height() < display.cy;
}

void CImagePreviewView::HideArrows() {
  // Both arrows must exist, or neither fades.
  if (!prevArrow_ || !nextArrow_) return;
  prevArrow_->FadeOut();
  nextArrow_->FadeOut();
}

void CImagePreviewView::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  // The wheel does nothing during a slide show.
  if (slideRunning_) return;
  const RECT window = WindowRectOnScreen();
  // The screen point becomes view coordinates, clamped at 0 on each axis.
  POINT point{std::max<LONG>(0, view::XFromLParam(lParam) - window.left),
              std::max<LONG>(0, view::YFromLParam(lParam) - window.top)};
  const int delta = view::WheelDelta(wParam);
  if (!current_) return;

  CUserConfig& config = Config();
  if (config.GetIsFirstUse() && host_) {
    // The first turn only asks what the wheel should do. The host saves the
    // answer and the end of the first use together, so neither is written
    // here.
    if (wheelDialogOpen_) return;
    wheelDialogOpen_ = true;
    host_->RunMouseWheelDialog();
    wheelDialogOpen_ = false;
    return;
  }

  // Mode 0 turns the wheel off, 1 steps through pictures and 2 zooms; Ctrl zooms in any non-zero
  // mode, read from the message or the live keyboard state.
  const int mode = config.GetMouseWheelStatus();
  if (mode == 0) return;
  const bool ctrl = (wParam & view::kMkControl) != 0 ||
                    (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
  if (ctrl || mode == 2) {
    // The zoom-end timer restarts on each turn, so the percent popup hides kZoomEndMs after the
    // last one.
    StopTimer(kZoomEndTimer);
    StopTimer(kNavigatorTimer);
    if (!loaded_) return;
    ShowPercentPopup();
    StartTimer(kZoomEndTimer, kZoomEndMs);
    zoomDirectionIn_ = delta > 0;
    // A delta of 0 counts as zooming out.
    if (delta > 0) {
      ZoomInAt(&point);
    } else {
      ZoomOutAt(&point);
    }
    if (loaded_ && IsNavigatorNeeded()) StartTimer(kNavigatorTimer, kZoomStepMs);
  } else if (mode == 1) {
    // Turning forward shows the previous picture.
    if (delta > 0) {
      Previous();
    } else {
      Next();
    }
  }
}

void CImagePreviewView::OnMouseMove(POINT point) {
  mouseTracking_ = true;
  // Without a drag, the move only updates the hover zones, which work in screen coordinates.
  if (!dragging_) {
    const QPoint screen = mapToGlobal(QPoint(point.x, point.y));
    ApplyHoverZones(HoverZones(POINT{screen.x(), screen.y()}));
    return;
  }
  // During a slide show the picture does not move, though dragging_ stays set.
  if (slideRunning_) return;
  // The origin moves by the mouse's move since the last event.
  origin_.x += point.x - lastMouse_.x;
  origin_.y += point.y - lastMouse_.y;
  lastMouse_ = point;
  SIZE display{};
  GetDisplaySize(&display);
  // A picture dragged wholly out of the view comes back to the middle.
  if (origin_.x + display.cx < 0 || origin_.x > width()) {
    CentrePicture();
    dragging_ = false;
  }
  // Checked only if the horizontal test did not already recentre, so one drag resets at most once.
  if (dragging_ && (origin_.y + display.cy < 0 || origin_.y > height())) {
    CentrePicture();
    dragging_ = false;
  }
  if (IsNativeWindow() && current_) current_->UpdateDeviceSize();
  update();
}

void CImagePreviewView::OnLButtonDown(POINT point) {
  // A drag starts only in pan mode.
  if (cursorMode_ != kCursorPan) return;
  lastMouse_ = point;
  dragging_ = true;
  setCursor(Qt::ClosedHandCursor);
}

void CImagePreviewView::OnLButtonUp(POINT point) {
  if (cursorMode_ == kCursorPan && dragging_) setCursor(Qt::OpenHandCursor);
  dragging_ = false;
  const QPoint screen = mapToGlobal(QPoint(point.x, point.y));
  // A pressed arrow gets the release point in screen coordinates, wherever the mouse is now.
  if (prevArrow_ && prevArrow_->IsPressed()) prevArrow_->OnRelease(POINT{screen.x(), screen.y()});
  if (nextArrow_ && nextArrow_->IsPressed()) nextArrow_->OnRelease(POINT{screen.x(), screen.y()});
}

void CImagePreviewView::OnLButtonDblClk(POINT point) {
  // A ScreenWndSwitch of 0 turns this off; the toggle happens only when the click hits the
  // picture.
  if (Config().GetScreenWndSwitch() == 0 || !current_ || slideRunning_ || !host_) return;
  if (current_->HitTest(&point)) host_->ToggleFullScreen();
}

void CImagePreviewView::OnRButtonUp(POINT) {
  // The context menu belongs to the view's commands, which are not built.
}

void CImagePreviewView::OnMouseLeave() {
  mouseTracking_ = false;
  // The leave message carries no point, so the cursor's screen position is read instead.
  const QPoint screen = QCursor::pos();
  ApplyHoverZones(HoverZones(POINT{screen.x(), screen.y()}));
}

std::uint32_t CImagePreviewView::HoverZones(POINT p) const {
  const RECT v = WindowRectOnScreen();
  std::uint32_t flags = 0;
  if (slideBar_) {
    const RECT s = slideBar_->WindowRect();
    // The slide band spans the view's width from the slide bar's top to the view's bottom.
    if (InRect(RECT{v.left, s.top, v.right, v.bottom}, p)) flags |= kSlideBand;
  }
  if (prevArrow_) {
    const RECT a = prevArrow_->WindowRect();
    // The left band is the arrow's width plus 10 pixels; on the arrow it sets 0x18, elsewhere in
    // it 0x12.
    if (InRect(RECT{v.left, v.top, v.left + Width(a) + 10, v.bottom}, p)) {
      flags |= InRect(a, p) ? (kSideBand | kOnPrevArrow) : (kSideBand | kSideBandNormal);
    }
  }
  if (nextArrow_) {
    const RECT b = nextArrow_->WindowRect();
    if (InRect(RECT{v.right - Width(b) - 10, v.top, v.right, v.bottom}, p)) {
      // In the right band, on the arrow gives 0x22 and elsewhere 0x12.
      flags |= InRect(b, p) ? (kOnNextArrow | kSideBandNormal) : (kSideBand | kSideBandNormal);
    }
  }
  // The exit button's zones exist only in full screen.
  if (exitButton_ && host_ && host_->IsFullScreen()) {
    // The top-right quarter of the view, measured from its own corner.
    const RECT quarter{v.left + Width(v) / 2, v.top, v.right, v.top + Height(v) / 2};
    if (InRect(quarter, p)) {
      flags |= InRect(exitButton_->WindowRect(), p) ? kOnExitButton : kExitQuarter;
    }
  }
  return flags;
}

void CImagePreviewView::ApplyHoverZones(std::uint32_t flags) {
  // The slide bar follows the hover only while a slide show runs.
  if (slideRunning_ && slideBar_) slideBar_->ShowByHover((flags & kSlideBand) != 0);
  // A pressed arrow keeps its look until released.
  if (prevArrow_ && !prevArrow_->IsPressed()) {
    if (flags & (kSideBandNormal | kOnPrevArrow)) {
      prevArrow_->FadeIn();
    } else {
      prevArrow_->FadeOut();
    }
    // The hover picture turns on over the arrow, off in the band, and is otherwise left as it was.
    if (flags & kOnPrevArrow) {
      prevArrow_->SetHoverPicture(true);
    } else if (flags & (kSideBandNormal | 0x04)) {
      prevArrow_->SetHoverPicture(false);
    }
  }
  if (nextArrow_ && !nextArrow_->IsPressed()) {
    if (flags & (kSideBand | kOnNextArrow)) {
      nextArrow_->FadeIn();
    } else {
      nextArrow_->FadeOut();
    }
    if (flags & kOnNextArrow) {
      nextArrow_->SetHoverPicture(true);
    } else if (flags & (kSideBand | 0x40)) {
      nextArrow_->SetHoverPicture(false);
    }
  }
  // The exit button fades in anywhere in the top-right quarter and shows its hover picture only
  // over itself.
  if (exitButton_) {
    if (flags & (kExitQuarter | kOnExitButton)) {
      exitButton_->FadeIn();
    } else {
      exitButton_->FadeOut();
    }
    if (flags & kOnExitButton) {
      exitButton_->SetHoverPicture(true);
    } else if (flags & kExitQuarter) {
      exitButton_->SetHoverPicture(false);
    }
  }
}

void CImagePreviewView::OnKeyDown(UINT key) {
  switch (key) {
    case view::kVkEscape:
      // Escape ends a running slide show; otherwise it toggles full screen.
      if (slideRunning_) {
        ToggleSlideShow(false);
      } else if (host_) {
        host_->ToggleFullScreen();
      }
      return;
    case view::kVkPrior:
    case view::kVkLeft:
    case view::kVkUp:
      Previous();
      // Keys that piled up while the step loaded are dropped, so a held key does not queue a load
      // for each repeat.
      DiscardPendingKeys();
      return;
    case view::kVkNext:
    case view::kVkRight:
    case view::kVkDown:
      Next();
      DiscardPendingKeys();
      return;
    default:
      if (host_) {
        // Other keys go to the host's accelerators with the modifiers of the last key press.
        host_->DispatchAccelerator(key, (keyModifiers_ & Qt::ControlModifier) != 0,
                                   (keyModifiers_ & Qt::ShiftModifier) != 0,
                                   (keyModifiers_ & Qt::AltModifier) != 0);
      }
      return;
  }
}

void CImagePreviewView::OnKeyUp(UINT key) {
  // Acting on release means one toggle per press, as keyReleaseEvent drops auto-repeats.
  if (key == view::kVkReturn) {
    if (!slideRunning_ && host_) host_->ToggleFullScreen();
  } else if (key == view::kVkF5) {
    ToggleSlideShow(!slideRunning_);
  }
}

}  // namespace LM
