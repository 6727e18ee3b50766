/*
 * Implements the navigator overlay. It scales the owner's current picture into a thumbnail and
 * keeps a viewport rectangle, in thumbnail pixels, that mirrors the view's origin and client size.
 * It paints the thumbnail dimmed except for that framed part, and turns presses and drags on it
 * into new view origins. IAerialViewOwner (CViewOwner for a real view) is its only link to the
 * view: the picture, display size, origin and client size are read through it, and SetOrigin
 * writes back. ShowOrRefresh, driven by the view, shows the navigator or updates it. Hide clears
 * the per-showing state, so the next ShowOrRefresh places the window and builds a new thumbnail.
 */
#include "viewer/frame/aerial_view_wnd.h"

#include <FreeImagePlus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "common/free_image_handles.h"
#include "common/lang_manager.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/win/ui/device_context.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"
#include "render/shared/float_picture.h"
#include "render/views/image_view.h"
#include "viewer/frame/arrow_ui_wnd.h"
#include "viewer/frame/overlay_placement.h"
#include "viewer/frame/resource_image.h"
#include "viewer/view/image_preview_view.h"

namespace LM {
namespace {

// Adapts a CImagePreviewView to IAerialViewOwner. With a null view, the guarded queries return
// empty values ({0, 0}, a null image, an empty path) and the setters do nothing.
class CViewOwner : public IAerialViewOwner {
 public:
  explicit CViewOwner(CImagePreviewView* view) : view_(view) {}
  HWND Hwnd() const override { return view_ ? view_->GetHwnd() : nullptr; }
  IImageView* CurrentImage() const override { return view_ ? view_->CurrentImage() : nullptr; }
  std::wstring CurrentPath() const override { return view_ ? view_->GetCurrentPath() : L""; }
  SIZE DisplaySize() const override {
    SIZE size{0, 0};
    if (view_) view_->GetDisplaySize(&size);
    return size;
  }
  POINT Origin() const override { return view_ ? view_->GetOrigin() : POINT{}; }
  void SetOrigin(POINT origin) override {
    if (view_) view_->SetOrigin(origin);
  }
  SIZE ClientSize() const override {
    // In the view's device pixels, as its origin and display size are.
    if (!view_) return SIZE{0, 0};
    const RECT client = view_->ClientRect();
    return SIZE{client.right - client.left, client.bottom - client.top};
  }
  RECT WindowRect() const override {
    const QRect r = ScreenRectOf(view_);
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  void Focus() override {
    if (view_) view_->setFocus(Qt::OtherFocusReason);
  }

 private:
  CImagePreviewView* view_;
};

// A 32-bit FreeImage picture laid on black, as the thumbnail shows it.
QImage OpaqueImage(FIBITMAP* dib) {
  const int width = static_cast<int>(FreeImage_GetWidth(dib));
  const int height = static_cast<int>(FreeImage_GetHeight(dib));
  // A null image here, when allocation fails, becomes a null thumbnail, and MakeThumbnail then
  // leaves the failure recorded.
  QImage pixels(width, height, QImage::Format_ARGB32);
  if (pixels.isNull()) return {};
  // FreeImage keeps its rows bottom-up, each pixel B, G, R, A in memory: the
  // byte order of Qt's ARGB32 on a little-endian machine.
  for (int y = 0; y < height; ++y) {
    std::memcpy(pixels.scanLine(height - 1 - y), FreeImage_GetScanLine(dib, y),
                static_cast<size_t>(width) * 4);
  }
  // Drawing the ARGB pixels onto a black RGB32 image blends any transparency against black, so
  // translucent areas show dark rather than as holes.
  QImage opaque(width, height, QImage::Format_RGB32);
  opaque.fill(Qt::black);
  QPainter painter(&opaque);
  painter.drawImage(0, 0, pixels);
  return opaque;
}

}  // namespace

// Drags the navigator by its caption inside the main window. The toolkit's
// own caption move asks the window manager to move a top-level window,
// which a child overlay is not.
class CAerialViewWnd::CaptionDrag : public QObject {
 public:
  explicit CaptionDrag(CAerialViewWnd& owner) : owner_(owner) {}

 protected:
  // Installed on the root and the title. A left press on a caption point starts a drag, recording
  // the global press point and the window's screen top-left. Each move then asks MoveInsideParent
  // for start plus the mouse's travel: a start of (500, 300), a press at (520, 310) and the mouse
  // at (540, 330) ask for (520, 320). Other presses pass through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* host = owner_.GetHostWidget();
    if (!widget || !host) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // IsCaptionPoint is asked about a point in the host widget's coordinates, while this
        // filter may be watching the title child, so the press is mapped first.
        const QPoint hostPoint = widget->mapTo(host, mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !owner_.IsCaptionPoint(hostPoint)) return false;
        dragging_ = true;
        pressAt_ = mouse->globalPosition().toPoint();
        startAt_ = ScreenRectOf(host).topLeft();
        return true;
      }
      case QEvent::MouseMove:
        if (!dragging_) return false;
        // Marks the place as the user's, so Reposition stops pushing it clear of the arrows until
        // Hide resets this.
        owner_.placedByUser_ = true;
        owner_.MoveInsideParent(startAt_ + static_cast<QMouseEvent*>(event)
                                               ->globalPosition()
                                               .toPoint() -
                                pressAt_);
        return true;
      case QEvent::MouseButtonRelease:
        if (!dragging_) return false;
        dragging_ = false;
        return true;
      default: return false;
    }
  }

 private:
  CAerialViewWnd& owner_;
  bool dragging_ = false;
  QPoint pressAt_;
  QPoint startAt_;
};

CAerialViewWnd::CAerialViewWnd(CImagePreviewView* view)
    : CAerialViewWnd(std::make_unique<CViewOwner>(view)) {}

CAerialViewWnd::CAerialViewWnd(std::unique_ptr<IAerialViewOwner> owner)
    : SOUI::SHostWnd(kLayout), owner_(std::move(owner)) {}

CAerialViewWnd::~CAerialViewWnd() {
  // The control holds this window as its listener, so the link is cut before the window is
  // destroyed.
  if (control_) control_->SetListener(nullptr);
  if (IsWindow()) DestroyWindow();
}

bool CAerialViewWnd::CreateOverlay() {
  QWidget* parent = OverlayParentFor(owner_->Hwnd());
  if (!parent || IsWindow()) return false;
  // Created hidden, with zero size and no activation, as a popup; it becomes a child of the main
  // window only after initialisation.
  if (!SOUI::SHostWnd::Create(nullptr, WS_POPUP, WS_EX_NOACTIVATE, 0, 0, 0, 0)) return false;
  // Runs OnInitDialog, which finds the control and title_. The caption filter below needs title_,
  // so it is installed after this.
  SendMessage(WM_INITDIALOG, 0, 0);
  MakeChildOverlay(GetHostWidget(), parent);
  captionDrag_ = std::make_unique<CaptionDrag>(*this);
  for (QWidget* widget : {static_cast<QWidget*>(GetRoot()), static_cast<QWidget*>(title_)}) {
    if (widget) widget->installEventFilter(captionDrag_.get());
  }
  return true;
}

BOOL CAerialViewWnd::OnInitDialog(HWND, LPARAM) {
  pattern_ = QPixmap::fromImage(LoadResourceBitmap(L"CROP_BG", L"PIC"));
  // The control's paint and mouse calls reach Paint and the OnLButton and OnMouseMove handlers
  // through this listener.
  control_ = FindChildByName2<SOUI::CAerialView>(kControlName);
  if (control_) control_->SetListener(this);
  title_ = FindChildByName(kTitleName);
  if (title_) title_->SetWindowText(L"");
  return FALSE;
}

BOOL CAerialViewWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result, DWORD msgMapId) {
  switch (msg) {
    case WM_MOVE: OnMove(); break;
    case WM_TIMER:
      // Redraws only when the thumbnail or viewport differs from what the last Paint drew.
      // painted_ is empty before the first paint and after Hide, so the first tick then always
      // redraws.
      if (wParam == kRefreshTimer && control_ && painted_ != WhatPaints()) control_->Redraw();
      break;
    case WM_CLOSE:
      // The user cannot close the navigator; the view hides it.
      result = 0;
      return TRUE;
    default: break;
  }
  return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

// Records the window's offset from the view's top-left in screen pixels: a navigator at (900, 600)
// over a view at (100, 50) gives (800, 550). Reposition reapplies that offset when the view moves.
void CAerialViewWnd::OnMove() {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  const QRect navigator = ScreenRectOf(widget);
  const RECT view = owner_->WindowRect();
  offsetX_ = navigator.left() - view.left;
  offsetY_ = navigator.top() - view.top;
}

// topLeft is in screen coordinates. For a child widget it is mapped into the parent and clamped so
// the whole window stays inside. With a parent 800 wide and a window 200 wide, x 700 becomes 600
// and a negative x becomes 0. A window larger than its parent is pinned at 0. A top-level widget
// is moved unclamped.
void CAerialViewWnd::MoveInsideParent(QPoint topLeft) {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
  if (!parent) {
    widget->move(topLeft);
    return;
  }
  QPoint at = parent->mapFromGlobal(topLeft);
  at.setX(std::max(0, std::min(at.x(), parent->width() - widget->width())));
  at.setY(std::max(0, std::min(at.y(), parent->height() - widget->height())));
  widget->move(at);
}

RECT CAerialViewWnd::WindowRect() const {
  const QRect r = ScreenRectOf(GetHostWidget());
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CAerialViewWnd::ShowOrRefresh() {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  // True when this showing already failed to build a thumbnail for the same picture. The costly
  // attempt is then skipped, and only the viewport and title are refreshed.
  const bool failedBefore = shown_ && thumbnailFailedFor_ &&
                            thumbnailFailedFor_ == owner_->CurrentImage();
  if (!thumbnail_.isNull() || failedBefore) {
    UpdateViewport();
    UpdateTitle();
    return;
  }
  // One timer per showing; Hide kills it and zeroes the id, so the next showing starts a new one.
  if (!refreshTimer_) refreshTimer_ = ::SetTimer(GetHwnd(), kRefreshTimer, kRefreshMs);
  if (needsPlacing_) {
    const RECT view = owner_->WindowRect();
    // Default place: 5 pixels in from the view's right edge, with its bottom a sixth of the view's
    // height above the view's bottom. A view spanning 0..1200 by 0..900 and a 200 by 150 window
    // give (995, 600).
    const QPoint wanted(view.right - widget->width() - 5,
                        view.bottom - widget->height() - (view.bottom - view.top) / 6);
    MoveInsideParent(ClearOfArrows(view, QRect(wanted, widget->size())));
    needsPlacing_ = false;
  }
  path_ = owner_->CurrentPath();
  MakeThumbnail();
  widget->show();
  widget->raise();
  UpdateTitle();
  // Focus returns to the view so keys keep reaching it after the navigator appears.
  owner_->Focus();
  shown_ = true;
}

// Resets placement, thumbnail, failure memory, viewport and drag, so the next ShowOrRefresh places
// the window at its default and builds a new thumbnail. The offset from OnMove is kept.
void CAerialViewWnd::Hide() {
  if (QWidget* widget = GetHostWidget()) widget->hide();
  shown_ = false;
  if (refreshTimer_ && GetHwnd()) ::KillTimer(GetHwnd(), refreshTimer_);
  refreshTimer_ = 0;
  needsPlacing_ = true;
  placedByUser_ = false;
  if (title_) title_->SetWindowText(L"");
  thumbnail_ = QImage();
  thumbnailFailedFor_ = nullptr;
  hasViewport_ = false;
  dragging_ = false;
  painted_.reset();
}

bool CAerialViewWnd::Reposition(const RECT* viewRect) {
  QWidget* widget = GetHostWidget();
  if (!shown_ || !viewRect || !widget) return false;
  // With a recorded offset, the window keeps its place relative to the view's new top-left.
  // Otherwise it goes 4 pixels in from the right, flush with the bottom. An offset of exactly -1
  // in either axis counts as none recorded.
  const QPoint wanted = offsetX_ != -1 && offsetY_ != -1
                           ? QPoint(viewRect->left + offsetX_, viewRect->top + offsetY_)
                           : QPoint(viewRect->right - widget->width() - 4,
                                    viewRect->bottom - widget->height());
  // A place the user dragged it to stays; one of its own keeps clear of the
  // arrows when the view changed size.
  MoveInsideParent(placedByUser_ ? wanted
                                 : ClearOfArrows(*viewRect, QRect(wanted, widget->size())));
  return true;
}

QPoint CAerialViewWnd::ClearOfArrows(const RECT& viewRect, const QRect& asked) {
  // Inside the view first: a place kept from a larger view may lie past
  // its new edges.
  QRect wanted = asked;
  // Clamped into the view per axis: in a view spanning 0..800, a 200-wide window asked at left 700
  // moves to 600.
  wanted.moveLeft(std::max(static_cast<int>(viewRect.left),
                           std::min(wanted.left(), static_cast<int>(viewRect.right) - wanted.width())));
  wanted.moveTop(std::max(static_cast<int>(viewRect.top),
                          std::min(wanted.top(), static_cast<int>(viewRect.bottom) - wanted.height())));
  // A few pixels between them, so the two read as apart.
  constexpr int kArrowClearance = CArrowUiWnd::kEdgeGap / 2;
  const QMargins around(kArrowClearance, kArrowClearance, kArrowClearance, kArrowClearance);
  // Each arrow's place is grown by the clearance on all sides, so touching counts as overlap too.
  const QRect next = CArrowUiWnd::PlaceFor(viewRect, true).marginsAdded(around);
  const QRect previous = CArrowUiWnd::PlaceFor(viewRect, false).marginsAdded(around);
  const auto clear = [&](const QRect& place) {
    return !place.intersects(next) && !place.intersects(previous);
  };
  if (clear(wanted)) return wanted.topLeft();
  // Below the arrow, where the lower-right corner leaves room.
  QRect place = wanted;
  // One pixel below the grown next-arrow rectangle. It is accepted only if its bottom stays above
  // the view's bottom and it misses both arrows.
  place.moveTop(next.bottom() + 1);
  if (place.bottom() < viewRect.bottom && clear(place)) return place.topLeft();
  // A view too low for that: left of the next arrow, at the height wanted
  // as far as the view allows.
  place = wanted;
  // Its right edge one pixel left of the grown next arrow, with its top clamped so the window
  // still fits above the view's bottom.
  place.moveRight(next.left() - 1);
  place.moveTop(std::min(wanted.top(), static_cast<int>(viewRect.bottom) - wanted.height()));
  if (place.left() >= viewRect.left && clear(place)) return place.topLeft();
  // Nothing clear in a view smaller than the window allows.
  return wanted.topLeft();
}

bool CAerialViewWnd::ComputeThumbnailSize(float* width, float* height) const {
  IImageView* image = owner_->CurrentImage();
  if (!control_ || !image) return false;
  const QRect control = control_->GetWindowRect();
  const float cw = static_cast<float>(control.width());
  const float ch = static_cast<float>(control.height());
  const float iw = static_cast<float>(image->GetImageWidth());
  const float ih = static_cast<float>(image->GetImageHeight());
  if (cw <= 0 || ch <= 0 || iw <= 0 || ih <= 0) return false;
  // Scales down only: a small picture keeps its own size.
  const float scale = std::min(std::min(ch, ih) / ih, std::min(cw, iw) / iw);
  *width = scale * iw;
  *height = scale * ih;
  // A size within one pixel of the control snaps to the control's size, so float rounding such as
  // 199.7 gives 200.
  if (*width > cw - 1) *width = cw;
  if (*height > ch - 1) *height = ch;
  return true;
}

namespace {

// The scaled thumbnail as a standard 32-bit bitmap: wide and high dynamic
// range kinds are brought to 8 bits a channel first, as the view shows them.
FIBITMAP* ToThumbnailBits(FIBITMAP* scaled) {
  switch (FreeImage_GetImageType(scaled)) {
    case FIT_BITMAP:
    case FIT_RGB16:
    case FIT_RGBA16:
      return FreeImage_ConvertTo32Bits(scaled);
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
      // As the view maps the picture it scales.
      return FloatPictureTo32Bits(scaled, false);
    default: {
      // Other pixel types are converted to a standard type with linear scaling, then to 32 bits; a
      // failed conversion yields null.
      FreeImageBitmap standard(FreeImage_ConvertToStandardType(scaled, TRUE));
      return standard ? FreeImage_ConvertTo32Bits(standard.get()) : nullptr;
    }
  }
}

}  // namespace

void CAerialViewWnd::MakeThumbnail() {
  IImageView* image = owner_->CurrentImage();
  float width = 0;
  float height = 0;
  if (!image || !ComputeThumbnailSize(&width, &height)) return;
  // Set before the attempt so that every early return below leaves this picture marked as failed.
  // Only the success path clears it.
  thumbnailFailedFor_ = image;
  // Scaled by the picture's owner, from the picture it holds, and converted
  // after: the picture is large exactly when the navigator shows, and a
  // full-size clone or 32-bit copy of it would outweigh everything else the
  // viewer holds, for a thumbnail of a few pixels.
  std::unique_ptr<fipImage> small(
      image->ScaledImage(static_cast<int>(width), static_cast<int>(height)));
  if (!small || !small->isValid()) return;
  FreeImageBitmap opaque(ToThumbnailBits(*small));
  // OpaqueImage copies exactly 4 bytes per pixel, so anything but 32 bits is treated as a failure.
  if (!opaque || FreeImage_GetBPP(opaque.get()) != 32) return;
  thumbnail_ = OpaqueImage(opaque.get());
  thumbnailFailedFor_ = nullptr;
  UpdateViewport();
}

double CAerialViewWnd::Ratio() const {
  const SIZE display = owner_->DisplaySize();
  if (thumbnail_.isNull() || display.cx <= 0 || display.cy <= 0) return 0;
  // Thumbnail width over display width: a 200-pixel thumbnail of a 4000-pixel display gives 0.05,
  // and the height is taken to use the same factor.
  return static_cast<double>(thumbnail_.width()) / display.cx;
}

void CAerialViewWnd::UpdateViewport() {
  const SIZE display = owner_->DisplaySize();
  const double ratio = Ratio();
  // Without a picture the display is empty: there is nothing to frame.
  hasViewport_ = ratio > 0;
  if (!hasViewport_) {
    viewX_ = viewY_ = viewWidth_ = viewHeight_ = 0;
    return;
  }
  const float g = static_cast<float>(ratio);
  const POINT origin = owner_->Origin();
  const SIZE client = owner_->ClientSize();
  // Origin, client and display sizes are all converted into thumbnail pixels by the same factor.
  const float x = origin.x * g;
  const float y = origin.y * g;
  const float w = client.cx * g;
  const float h = client.cy * g;
  const float rw = display.cx * g;
  const float rh = display.cy * g;
  // A non-positive origin means the picture is scrolled past the view's top-left, so the frame
  // starts at |x|. A positive origin means the picture sits inside the view with a margin, so the
  // frame starts at 0.
  viewX_ = x > 0 ? 0 : std::fabs(x);
  viewY_ = y > 0 ? 0 : std::fabs(y);
  auto extent = [](float at, float size, float full) {
    // Scrolled case: the frame spans the client width, or whatever of the picture lies past |at|
    // when that is less. With factor 0.05, origin -1000, client 1600 and display 4000: x is -50, w
    // is 80 and rw is 200, so the width stays 80 at viewX_ 50.
    if (at <= 0) return full >= std::fabs(at) + size ? size : full - std::fabs(at);
    const float rest = size - at;
    return full >= rest ? rest : full;
  };
  viewWidth_ = extent(x, w, rw);
  viewHeight_ = extent(y, h, rh);
}

QRectF CAerialViewWnd::Viewport() const {
  if (!hasViewport_) return {};
  return QRectF(viewX_, viewY_, viewWidth_, viewHeight_);
}

QRect CAerialViewWnd::ThumbnailRect() const {
  if (!control_ || thumbnail_.isNull()) return {};
  const QRect r = control_->GetWindowRect();
  // Centred horizontally only when it fits, since negative slack clamps to 0, while the vertical
  // offset may go negative. This is the same placement Paint uses for x0 and y0.
  const int x = r.left() + std::max(r.width() - thumbnail_.width(), 0) / 2;
  const int y = r.top() + (r.height() - thumbnail_.height()) / 2;
  return QRect(x, y, thumbnail_.width(), thumbnail_.height());
}

void CAerialViewWnd::UpdateTitle() {
  if (!title_) return;
  IImageView* image = owner_->CurrentImage();
  // The zoom factor becomes a percentage printed without decimals, so 0.25 shows as 25%; it shows
  // 0 without a picture.
  const double zoom = image ? image->GetZoom() * 100 : 0;
  wchar_t text[260] = {};
  std::swprintf(text, std::size(text), L"%ls %2.0f%%",
                GetLangText(L"IDS_MAINAPP_AERIALVIEWWND").c_str(), zoom);
  title_->SetWindowText(text);
}

std::wstring CAerialViewWnd::Title() const { return title_ ? title_->GetWindowText() : L""; }

void CAerialViewWnd::Paint(HDC dc, const RECT* rect) {
  if (!dc || !dc->IsValid() || !rect) return;
  // Recorded even when nothing is drawn, so the timer does not keep redrawing an unchanged empty
  // state.
  painted_ = WhatPaints();
  if (thumbnail_.isNull() || !hasViewport_) return;
  QPainter& painter = dc->Painter();
  const int tw = thumbnail_.width();
  const int th = thumbnail_.height();
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  const int x0 = rect->left + std::max(width - tw, 0) / 2;
  const int y0 = rect->top + (height - th) / 2;
  painter.save();
  // Layering: the full thumbnail, then the tiled pattern over it to dim it, then the visible part
  // redrawn from the thumbnail so only it shows undimmed, then the frame.
  painter.drawImage(x0, y0, thumbnail_);
  if (!pattern_.isNull()) painter.drawTiledPixmap(QRect(x0, y0, tw, th), pattern_);
  const QRect visible(static_cast<int>(viewX_), static_cast<int>(viewY_),
                      static_cast<int>(viewWidth_), static_cast<int>(viewHeight_));
  painter.drawImage(QPoint(x0 + visible.x(), y0 + visible.y()), thumbnail_, visible);
  painter.setPen(QPen(QColor::fromRgba(kFrameColor), 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(visible.translated(x0, y0));
  painter.restore();
}

QPointF CAerialViewWnd::ToThumbnail(const POINT& point) const {
  // The press is read where the thumbnail is painted: centred in the control.
  const QRect painted = ThumbnailRect();
  return QPointF(point.x - painted.left(), point.y - painted.top());
}

bool CAerialViewWnd::OnLButtonDown(const POINT* point) {
  const double ratio = Ratio();
  if (point && hasViewport_ && ratio > 0) {
    const QPointF p = ToThumbnail(*point);
    // Strictly inside the frame starts a drag without moving the view. Strictly outside recentres
    // the frame there first. A press exactly on the frame's edge does neither and only returns
    // focus.
    const bool inside = viewX_ < p.x() && p.x() < viewX_ + viewWidth_ && viewY_ < p.y() &&
                        p.y() < viewY_ + viewHeight_;
    const bool outside = p.x() < viewX_ || p.x() > viewX_ + viewWidth_ || p.y() < viewY_ ||
                         p.y() > viewY_ + viewHeight_;
    if (inside) {
      dragging_ = true;
      lastDrag_ = *point;
    } else if (outside) {
      const float available = static_cast<float>(thumbnail_.width());
      const float availableHeight = static_cast<float>(thumbnail_.height());
      // The frame is centred on the press and kept inside the thumbnail. With factor 0.05, an
      // 80-wide frame and a press at x 150 in a 200-wide thumbnail: nx is 110, 190 exceeds 200 so
      // nx becomes 120, and the origin x becomes -120 / 0.05 = -2400.
      int nx = std::max(static_cast<int>(p.x() - viewWidth_ * 0.5), 0);
      int ny = std::max(static_cast<int>(p.y() - viewHeight_ * 0.5), 0);
      if (nx + viewWidth_ > available) nx = static_cast<int>(available - viewWidth_);
      if (ny + viewHeight_ > availableHeight) ny = static_cast<int>(availableHeight - viewHeight_);
      // The drag starts at the press, so holding the button after the jump keeps moving the frame.
      dragging_ = true;
      lastDrag_ = *point;
      // An axis in which the picture fits keeps its centring.
      const POINT current = owner_->Origin();
      owner_->SetOrigin(POINT{current.x > 0 ? current.x : static_cast<LONG>(-nx / ratio),
                              current.y > 0 ? current.y : static_cast<LONG>(-ny / ratio)});
      UpdateViewport();
    }
  }
  owner_->Focus();
  return true;
}

bool CAerialViewWnd::OnMouseMove(const POINT* point) {
  if (!dragging_ || !point) return true;
  const POINT d{point->x - lastDrag_.x, point->y - lastDrag_.y};
  lastDrag_ = *point;
  const double ratio = Ratio();
  if ((d.x != 0 || d.y != 0) && ratio > 0) {
    // Control pixels are applied to the frame one to one, as the thumbnail is painted unscaled.
    // With factor 0.05, viewX_ 50 and a step of 10, nx is 60 and the origin becomes -1200.
    const float nx = viewX_ + d.x;
    const float ny = viewY_ + d.y;
    // A step that would take the frame past an edge is dropped whole.
    if (nx >= 0 && ny >= 0 && thumbnail_.width() >= viewWidth_ + nx &&
        thumbnail_.height() >= viewHeight_ + ny) {
      const POINT current = owner_->Origin();
      double x = -static_cast<int>(nx) / ratio;
      double y = -static_cast<int>(ny) / ratio;
      // On an axis whose origin is positive, the current origin is added back, keeping the
      // picture's placement there.
      if (current.x > 0) x += current.x;
      if (current.y > 0) y += current.y;
      owner_->SetOrigin(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
      UpdateViewport();
    }
  }
  owner_->Focus();
  return true;
}

bool CAerialViewWnd::OnLButtonUp() {
  // Focus goes back to the view only when a drag was in progress.
  if (dragging_) owner_->Focus();
  dragging_ = false;
  return true;
}

// Asks the layout to reapply its language references after a language switch.
void CAerialViewWnd::RefreshTexts() { SendMessage(SOUI::UM_SETLANGUAGE); }

}  // namespace LM
