/*
 * Builds and runs the crop bar. Create attaches the overlay, loads the pictures and hands two
 * buttons to the layered drawer, which paints them and turns mouse positions into hover and press
 * states. A press on a button comes back through OnElementClick, which starts the save or the
 * cancel on the view. A language switch sets both captions again, and an optional log line records
 * where the bar is and what it says while it is visible.
 */
#include "viewer/frame/crop_ui_wnd.h"

#include <cstdlib>
#include <memory>

#include <QMouseEvent>
#include <QPainter>

#include "common/lang_manager.h"
#include "platform/base/logging.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/overlay_placement.h"
#include "viewer/frame/resource_image.h"

namespace LM {
namespace {

// A point outside the bar; sending it to the drawer drops any hover or press.
constexpr QPoint kFarAway(-9999, -9999);
constexpr int kCaptionX = 10;

// Test hook (docs/platform.md "Test hooks"): with LUMO_LOG_BAR_TEXTS set,
// the bar logs where it shows and what its buttons say.
bool LogsBarTexts() {
  // The variable is read once, on the first call.
  static const bool on = std::getenv("LUMO_LOG_BAR_TEXTS") != nullptr;
  return on;
}

POINT PointOf(const QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  return POINT{p.x(), p.y()};
}

}  // namespace

CCropUiWnd::CCropUiWnd(CImagePreviewView* view) : view_(view) {
  setObjectName(QStringLiteral("CropUIWnd"));
  resize(kWidth, kHeight);
  setMouseTracking(true);
}

CCropUiWnd::~CCropUiWnd() {
  if (hwnd_) UnregisterWindow(hwnd_);
}

bool CCropUiWnd::Create(HWND owner) {
  if (hwnd_) return false;
  hwnd_ = AttachOverlay(this, owner);
  if (!hwnd_) return false;
  BuildElements();
  drawer_.Attach(hwnd_);
  // The drawer takes the background's size; the bar keeps its own, so its
  // buttons stay where they are even without pictures.
  resize(kWidth, kHeight);
  hide();
  return true;
}

void CCropUiWnd::BuildElements() {
  background_ = LoadResourceBitmap(L"CROPWND_BG", L"PIC");
  drawer_.SetImage(background_);
  const wchar_t* const cancelNames[] = {L"CANCEL_BTN_NOR", L"CANCEL_BTN_HOV", L"CANCEL_BTN_PUSH"};
  const wchar_t* const okNames[] = {L"OK_BTN_NOR", L"OK_BTN_HOV", L"OK_BTN_PUSH"};
  for (int i = 0; i < 3; ++i) {
    cancelPictures_[i] = LoadResourceBitmap(cancelNames[i], L"PIC");
    okPictures_[i] = LoadResourceBitmap(okNames[i], L"PIC");
  }
  // Each button takes its three pictures in normal, hover and pushed order, with its caption
  // offset 10 px to the right.
  auto add = [this](const wchar_t* name, QRect rect, const QImage* pictures,
                    const std::wstring& caption) {
    auto button = std::make_unique<ButtonElement>(name, rect);
    button->SetNormalImage(pictures[0]);
    button->SetHoverImage(pictures[1]);
    button->SetPushImage(pictures[2]);
    button->SetCaption(this, caption, kCaptionX, 0);
    drawer_.AddElement(std::move(button));
  };
  // The corners are inclusive, so cancel is 54 × 17 and ok is 64 × 17, both 3 px from the top.
  add(kCancel, QRect(QPoint(7, 3), QPoint(60, 19)), cancelPictures_, GetLangText(kCancelKey));
  add(kOk, QRect(QPoint(69, 3), QPoint(132, 19)), okPictures_, GetLangText(kOkKey));
}

void CCropUiWnd::RefreshTexts() {
  // Buttons are matched by name, so other elements and the order of the elements stay as they are.
  for (const auto& element : drawer_.Elements()) {
    auto* button = dynamic_cast<ButtonElement*>(element.get());
    if (!button) continue;
    if (button->Name() == kCancel) button->SetCaption(this, GetLangText(kCancelKey), kCaptionX, 0);
    if (button->Name() == kOk) button->SetCaption(this, GetLangText(kOkKey), kCaptionX, 0);
  }
  update();
  LogTexts();
}

std::vector<std::wstring> CCropUiWnd::Captions() const {
  std::vector<std::wstring> captions;
  for (const auto& element : drawer_.Elements())
    if (auto* button = dynamic_cast<const ButtonElement*>(element.get()))
      captions.push_back(button->Caption());
  return captions;
}

void CCropUiWnd::OnElementClick(const std::wstring& name) {
  if (name == kOk) {
    // The bar is busy at once, so mouse events that arrive before the queued save are ignored.
    busy_ = true;
    // The mouse state is cleared now and again just before the save, so neither button keeps
    // showing its pushed picture.
    drawer_.OnMouse(POINT{kFarAway.x(), kFarAway.y()}, false);
    // Not inside the press: the dialog's own loop would run under it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          drawer_.OnMouse(POINT{kFarAway.x(), kFarAway.y()}, false);
          if (view_) {
            view_->SaveCrop();
          } else {
            // With no view there is no save to wait for, so the bar takes the mouse again.
            busy_ = false;
          }
        },
        Qt::QueuedConnection);
  } else if (name == kCancel) {
    // Cancel runs straight away inside the press and leaves the busy state as it is.
    if (view_) view_->CancelCrop();
  }
}

void CCropUiWnd::Show(bool visible) {
  // Before Create there is no overlay to show or hide.
  if (!hwnd_) return;
  if (visible) {
    raise();
    show();
    LogTexts();
  } else {
    hide();
  }
}

void CCropUiWnd::LogTexts() const {
  // A line is written only when the hook is on and the bar is on screen. The captions are joined
  // with a bar, so two captions give "first|second".
  if (!LogsBarTexts() || !isVisible()) return;
  const RECT r = WindowRect();
  std::wstring texts;
  for (const std::wstring& caption : Captions()) texts += (texts.empty() ? L"" : L"|") + caption;
  LOG(INFO) << "Test hook: crop bar at " << r.left << " " << r.top << " " << r.right - r.left
            << " " << r.bottom - r.top << "; texts " << texts;
}

void CCropUiWnd::MoveTo(POINT screenTopLeft) {
  MoveToScreenPoint(this, QPoint(screenTopLeft.x, screenTopLeft.y));
}

QImage CCropUiWnd::DimmingPicture() const { return LoadResourceBitmap(L"CROP_BG", L"PIC"); }

RECT CCropUiWnd::WindowRect() const {
  const QRect r = ScreenRectOf(this);
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CCropUiWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawer_.Paint(painter);
}

void CCropUiWnd::mousePressEvent(QMouseEvent* event) {
  // While busy, presses, moves, releases and leaves are all dropped, so the drawer keeps its state
  // until busy is cleared.
  if (busy_ || event->button() != Qt::LeftButton) return;
  drawer_.OnMouse(PointOf(event), true);
}

void CCropUiWnd::mouseMoveEvent(QMouseEvent* event) {
  if (busy_) return;
  drawer_.OnMouse(PointOf(event), false);
}

void CCropUiWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (busy_ || event->button() != Qt::LeftButton) return;
  drawer_.OnMouse(PointOf(event), false);
}

void CCropUiWnd::leaveEvent(QEvent*) {
  if (busy_) return;
  // Leaving the bar clears the hover the same way, through the far-away point.
  drawer_.OnMouse(POINT{kFarAway.x(), kFarAway.y()}, false);
}

}  // namespace LM
