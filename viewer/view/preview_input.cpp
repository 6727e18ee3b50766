/*
 * Keeps the image view's pointer and keyboard state, and finds where a screen point falls among
 * the areas that fade the navigation buttons. HoverZones turns a point into zone bits from the
 * popups' current rectangles, and ApplyHoverZones turns those bits into fades and hover pictures,
 * so callers pass the first's result to the second. Key dropping has two steps: DiscardPendingKeys
 * clears what is queued and installs an application-wide filter, and queued StopDiscarding calls
 * remove it later.
 */
#include "viewer/view/preview_input.h"

#include <QCoreApplication>
#include <QEvent>

#include "viewer/view/preview_popup_set.h"

namespace LM {

namespace {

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
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

LONG RectWidth(const RECT& r) { return r.right - r.left; }
LONG RectHeight(const RECT& r) { return r.bottom - r.top; }

// Fades the button in or out, then turns its hover picture on when hover is true, or off when only
// away is true; with neither, the hover picture stays as it was.
void FadeByZone(IViewFadeButton& button, bool shown, bool hover, bool away) {
  if (shown) {
    button.FadeIn();
  } else {
    button.FadeOut();
  }
  if (hover) {
    button.SetHoverPicture(true);
  } else if (away) {
    button.SetHoverPicture(false);
  }
}

}  // namespace

CPreviewInput::CPreviewInput(QWidget& view) : view_(view) {}

CPreviewInput::~CPreviewInput() {
  // Discarding may still be on when this object goes, so the application-wide filter is taken off
  // here as well as in StopDiscarding.
  if (discarding_) qApp->removeEventFilter(this);
}

void CPreviewInput::SetPanCursors(const QCursor& grab, const QCursor& hand) {
  grab_ = grab;
  hand_ = hand;
}

// The zoom modes match neither branch and leave the cursor as it is.
void CPreviewInput::ApplyCursor() {
  if (cursorMode_ == kCursorPan) {
    view_.setCursor(dragging_ ? grab_ : hand_);
  } else if (cursorMode_ == kCursorArrow) {
    view_.setCursor(Qt::ArrowCursor);
  }
}

void CPreviewInput::BeginDrag(POINT point) {
  lastMouse_ = point;
  dragging_ = true;
  view_.setCursor(grab_);
}

POINT CPreviewInput::DragTo(POINT point) {
  // For a last point of (100, 50) and a new one of (110, 45), the delta is (10, -5); each call
  // moves the reference point, so the deltas add up to the whole drag.
  const POINT delta{point.x - lastMouse_.x, point.y - lastMouse_.y};
  lastMouse_ = point;
  return delta;
}

void CPreviewInput::DiscardPendingKeys() {
  QCoreApplication::removePostedEvents(&view_, QEvent::KeyPress);
  QCoreApplication::removePostedEvents(&view_, QEvent::KeyRelease);
  if (discarding_) return;
  // Repeats the window system queued while the picture loaded arrive on the
  // next rounds of the loop: they are dropped there, never turned into more
  // loads, and never by running the loop from inside this handler.
  discarding_ = true;
  qApp->installEventFilter(this);
  // The queued call with count 1 queues itself again with 0, so the filter comes off only on the
  // second round after this one.
  QMetaObject::invokeMethod(this, [this] { StopDiscarding(1); }, Qt::QueuedConnection);
}

void CPreviewInput::StopDiscarding(int roundsLeft) {
  if (roundsLeft > 0) {
    QMetaObject::invokeMethod(this, [this, roundsLeft] { StopDiscarding(roundsLeft - 1); },
                              Qt::QueuedConnection);
    return;
  }
  qApp->removeEventFilter(this);
  discarding_ = false;
}

bool CPreviewInput::eventFilter(QObject* watched, QEvent* event) {
  if (!discarding_) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
      type != QEvent::ShortcutOverride) {
    return false;
  }
  // Only what the window system delivered: a key the program sends itself
  // was not typed during the load.
  if (!event->spontaneous()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Returning true swallows the event, for the view and for any widget in the same top-level
  // window; other windows keep their keys.
  return widget && (widget == &view_ || widget->window() == view_.window());
}

std::uint32_t CPreviewInput::HoverZones(const CPreviewPopupSet& popups, const RECT& v, POINT p,
                                        bool fullScreen) {
  std::uint32_t flags = 0;
  if (const IViewSlideBar* slideBar = popups.SlideBar()) {
    const RECT s = slideBar->WindowRect();
    if (InRect(RECT{v.left, s.top, v.right, v.bottom}, p)) flags |= kSlideBand;
  }
  if (const IViewFadeButton* prev = popups.PrevArrow()) {
    const RECT a = prev->WindowRect();
    // The previous-arrow band is a strip at the view's left edge, 10 pixels wider than the arrow:
    // with the view at x 0 and a 40-pixel arrow, it covers x 0 to 49.
    if (InRect(RECT{v.left, v.top, v.left + RectWidth(a) + 10, v.bottom}, p)) {
      flags |= InRect(a, p) ? (kSideBand | kOnPrevArrow) : (kSideBand | kSideBandNormal);
    }
  }
  if (const IViewFadeButton* next = popups.NextArrow()) {
    const RECT b = next->WindowRect();
    if (InRect(RECT{v.right - RectWidth(b) - 10, v.top, v.right, v.bottom}, p)) {
      flags |= InRect(b, p) ? (kOnNextArrow | kSideBandNormal) : (kSideBand | kSideBandNormal);
    }
  }
  const IViewFadeButton* exit = popups.ExitButton();
  if (exit && fullScreen) {
    // The top-right quarter of the view, measured from its own corner.
    const RECT quarter{v.left + RectWidth(v) / 2, v.top, v.right, v.top + RectHeight(v) / 2};
    // For a view from (0, 0) to (800, 600), the quarter runs from x 400 to 799 and y 0 to 299;
    // these bits are set only in full screen with an exit button.
    if (InRect(quarter, p)) flags |= InRect(exit->WindowRect(), p) ? kOnExitButton : kExitQuarter;
  }
  return flags;
}

void CPreviewInput::ApplyHoverZones(CPreviewPopupSet& popups, std::uint32_t flags,
                                    bool slideShow) {
  if (slideShow && popups.SlideBar()) popups.SlideBar()->ShowByHover((flags & kSlideBand) != 0);
  IViewFadeButton* prev = popups.PrevArrow();
  // A pressed arrow is left alone: its fade and hover picture stay unchanged.
  if (prev && !prev->IsPressed()) {
    FadeByZone(*prev, (flags & (kSideBandNormal | kOnPrevArrow)) != 0, (flags & kOnPrevArrow) != 0,
               (flags & (kSideBandNormal | 0x04)) != 0);
  }
  IViewFadeButton* next = popups.NextArrow();
  if (next && !next->IsPressed()) {
    FadeByZone(*next, (flags & (kSideBand | kOnNextArrow)) != 0, (flags & kOnNextArrow) != 0,
               (flags & (kSideBand | 0x40)) != 0);
  }
  if (IViewFadeButton* exit = popups.ExitButton()) {
    FadeByZone(*exit, (flags & (kExitQuarter | kOnExitButton)) != 0, (flags & kOnExitButton) != 0,
               (flags & kExitQuarter) != 0);
  }
}

}  // namespace LM
