/*
 * Draws a soft shadow around a Qt top-level window, either as a separate translucent window or as
 * a child painted inside the parent's transparent margin. `Initialize` probes the desktop once and
 * stores static state that every shadow shares. `Create` then picks a placement, builds the
 * surface widget and hooks the parent. The parent's events arrive as window messages through
 * `ParentProc`, which finds the shadow in `s_Shadowmap` by parent handle; `OnParentMessage` keeps
 * three status bits and decides when to show, hide, move or redraw. `Update` lays the 85-pixel
 * picture out as a nine-grid over the needed area and pushes the pixels to the shadow window.
 */
#include "shadow/wnd_shadow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"
#include "shadow/draw_image.h"
#include "shadow/edge_resources.h"
#include "shadow/image_dib_manager.h"
#include "shadow/shadow_parent_filter.h"
#include "shadow/shadow_surface_widget.h"
#include "shadow/surface_pixels.h"
#include "shadow/translucency_probe.h"

using LM::edge::BlitPiece;
using LM::edge::ShadowPlacement;

namespace {

// Status bits: enabled once `Create` has finished, shown while the shadow widget is shown, and
// parent-visible while the parent is visible.
constexpr BYTE kEnabled = 1;
constexpr BYTE kShown = 2;
constexpr BYTE kParentVisible = 4;

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Copies the pieces from the picture with per-pixel alpha; a tile whose
// source runs past the picture keeps only the part that exists.
void BlitPieces(HDC dc, const QImage* picture, const std::vector<BlitPiece>& pieces) {
  if (!dc || !dc->IsValid() || !picture || picture->isNull()) return;
  QPainter& painter = dc->Painter();
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (const BlitPiece& piece : pieces) {
    const QRect target = ToQRect(piece.target);
    const QRect source = ToQRect(piece.source);
    // A 1:1 tile is clipped to the picture and its target shifted by the part cut off, e.g. source
    // (60,0)-(95,25) draws only (60,0)-(85,25). A stretched piece is drawn only when its whole
    // source lies inside the picture.
    if (target.size() == source.size()) {
      const QRect inside = source.intersected(picture->rect());
      if (inside.isEmpty()) continue;
      painter.drawImage(target.topLeft() + (inside.topLeft() - source.topLeft()), *picture, inside);
    } else if (picture->rect().contains(source)) {
      painter.drawImage(target, *picture, source);
    }
  }
  painter.restore();
}

}  // namespace

HINSTANCE CWndShadow::s_hInstance = nullptr;
CWndShadow::UpdateLayeredWindowProc CWndShadow::s_UpdateLayeredWindow = nullptr;
std::map<HWND, CWndShadow*> CWndShadow::s_Shadowmap;
bool CWndShadow::s_platformPlacesWindows = false;
int CWndShadow::s_forcedPlatformAnswer = -1;

bool CWndShadow::Initialize(HINSTANCE instance) {
  // A second call leaves the first probe and instance in place.
  if (s_UpdateLayeredWindow) return false;
  // The probe and the widgets need a GUI application; a bare core application is refused.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  s_platformPlacesWindows = LM::edge::CurrentPlatformPlacesTranslucentWindows();
  s_hInstance = instance;
  s_UpdateLayeredWindow = &LM::edge::PushLayeredPicture;
  return true;
}

void CWndShadow::SetPlatformPlacesWindowsForTesting(int answer) { s_forcedPlatformAnswer = answer; }

bool CWndShadow::PlatformPlacesWindows() {
  // Any answer of 0 or above overrides the probe: 0 means cannot place, anything else means can.
  if (s_forcedPlatformAnswer >= 0) return s_forcedPlatformAnswer != 0;
  return s_platformPlacesWindows;
}

int CWndShadow::ParentMarginNeeded() {
  // Parents need a margin only after `Initialize`, and only where separate windows cannot be
  // placed.
  if (!s_UpdateLayeredWindow || PlatformPlacesWindows()) return 0;
  return LM::edge::kShadowMargin;
}

CWndShadow::CWndShadow() = default;

CWndShadow::~CWndShadow() {
  // The filter goes first so that no parent message can reach this object while it is being torn
  // down.
  if (parentWidget_ && parentHook_) parentWidget_->removeEventFilter(parentHook_.get());
  parentHook_.reset();
  DestroyShadowWindow();
  auto it = s_Shadowmap.find(parent_);
  // Only an entry that points to this shadow is erased, so a refused second shadow for the same
  // parent never removes the first one's entry.
  if (it != s_Shadowmap.end() && it->second == this) s_Shadowmap.erase(it);
  delete picture_;
}

void CWndShadow::Create(HWND parent) {
  // Refused when uninitialised, when this object already has a parent, or when the parent already
  // has a shadow.
  if (!s_UpdateLayeredWindow || parent_ || s_Shadowmap.count(parent) != 0) return;
  auto* widget = qobject_cast<QWidget*>(GetWindowObject(parent));
  if (!widget || !widget->isWindow()) return;
  placement_ = LM::edge::ChooseShadowPlacement(PlatformPlacesWindows(),
                                               LM::edge::HasTransparentMargin(widget));
  if (placement_ == ShadowPlacement::kNone) return;

  picture_ = new CDrawImage();
  picture_->InitDrawImage();
  picture_->LoadResImage(L"png_shadow", LM::edge::EdgeModule(), L"ShadowPIC");

  s_Shadowmap[parent] = this;
  parent_ = parent;
  parentWidget_ = widget;
  using Kind = LM::edge::ShadowSurfaceWidget::Kind;
  shadowWidget_ = new LM::edge::ShadowSurfaceWidget(
      widget, placement_ == ShadowPlacement::kSeparateWindow ? Kind::kTopLevel : Kind::kChild);
  shadowWnd_ = RegisterWindow(shadowWidget_);

  // The starting status mirrors the parent: hidden gives enabled only, minimised or maximised
  // leaves the shadow hidden, and only a normal visible parent is drawn and shown now.
  if (!widget->isVisible()) {
    status_ = kEnabled;
  } else if (ParentMinimisedOrMaximised()) {
    status_ = kEnabled | kParentVisible;
  } else {
    status_ = kEnabled | kShown | kParentVisible;
    Update(parent);
    ShowShadow();
  }
  // The hook is installed last, once the status matches the parent's state.
  parentHook_ = std::make_unique<LM::edge::ShadowParentFilter>(widget, parent, &ParentProc);
  widget->installEventFilter(parentHook_.get());
}

LRESULT CWndShadow::ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = s_Shadowmap.find(window);
  // Returns 0 in all cases, and does nothing for a window with no shadow in the map.
  if (it != s_Shadowmap.end()) it->second->OnParentMessage(message, wParam, lParam);
  return 0;
}

void CWndShadow::OnParentMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace LM::edge;
  switch (message) {
    case WM_DESTROY:
      DestroyShadowWindow();
      break;
    case WM_MOVE:
      if (status_ & kShown) MoveShadow();
      break;
    case WM_SIZE:
      if (!(status_ & kEnabled)) break;
      if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
        HideShadow();
        status_ &= static_cast<BYTE>(~kShown);
      } else if (status_ & kParentVisible) {
        // The size packs width in the low 16 bits and height in the high ones; 200 × 150 to 320 ×
        // 90 grows the width, so the redraw waits for `WM_PAINT`, while a shrink on both axes
        // redraws at once.
        const auto size = static_cast<std::uint32_t>(lParam);
        const auto last = static_cast<std::uint32_t>(lastSize_);
        if ((size & 0xFFFF) > (last & 0xFFFF) || (size >> 16) > (last >> 16)) {
          updatePending_ = true;
        } else {
          Update(parent_);
        }
        if (!(status_ & kShown)) {
          ShowShadow();
          status_ |= kShown;
        }
      }
      // The last size is kept even while hidden or maximised, so the next comparison starts from
      // the parent's latest size.
      lastSize_ = lParam;
      break;
    case WM_PAINT:
      if (updatePending_) {
        Update(parent_);
        updatePending_ = false;
      }
      break;
    case WM_SHOWWINDOW:
      if (!(status_ & kEnabled)) break;
      if (wParam == 0) {
        HideShadow();
        status_ &= static_cast<BYTE>(~(kShown | kParentVisible));
      } else if (!(status_ & kParentVisible)) {
        // The shadow is redrawn at the next paint, since the parent's size may have changed while
        // it was hidden.
        updatePending_ = true;
        status_ |= kParentVisible;
        // Qt may announce the showing after the window became maximised,
        // where the original had its size message hide the shadow again.
        if (!ParentMinimisedOrMaximised()) {
          ShowShadow();
          status_ |= kShown;
        }
      }
      break;
    case WM_NCDESTROY:
      // This erases by the parent handle regardless of which shadow holds the entry; the shadow
      // object itself stays alive.
      s_Shadowmap.erase(parent_);
      break;
    case WM_EXITSIZEMOVE:
      if (status_ & kShown) Update(parent_);
      break;
    default:
      break;
  }
}

void CWndShadow::Update(HWND /*parent*/) {
  if (!parentWidget_ || !shadowWidget_ || !s_UpdateLayeredWindow) return;
  const RECT area =
      placement_ == ShadowPlacement::kSeparateWindow
          ? LM::edge::SeparateShadowRect(LM::ToRECT(parentWidget_->frameGeometry()), margin_)
          : LM::edge::MarginShadowRect(parentWidget_->width(), parentWidget_->height());
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  CImageDIBManager surface(nullptr, width, height);
  // With no valid surface nothing is pushed, and the shadow keeps its last pixels.
  if (!surface.IsValid()) return;
  if (picture_) DrawBackground(surface.GetSafeHdc(), width, height, picture_);
  const HBITMAP pixels = surface.GetHBitmap();
  // The painter ends before the picture is shown anywhere else.
  surface.Clear();
  s_UpdateLayeredWindow(shadowWnd_, POINT{area.left, area.top}, pixels.get());
}

void CWndShadow::DrawBackground(HDC dc, int width, int height, CDrawImage* picture) {
  if (!picture) return;
  // The grid sizes come from the loaded picture, so a picture smaller than the grid still yields
  // only the corner pieces.
  BlitPieces(dc, LM::edge::PictureOf(picture->GetDC()),
             LM::edge::LayoutNineGrid(width, height, picture->GetWidth(), picture->GetHeight()));
}

void CWndShadow::DrawPngHorizontalAlignment(HDC dc, HDC source, int mode, int x, int y, int width,
                                            int height, RECT* sourceRect) {
  // Each tiling wrapper draws nothing when given no source rectangle.
  if (!sourceRect) return;
  BlitPieces(dc, LM::edge::PictureOf(source),
             LM::edge::TileHorizontally(mode, x, y, width, height, *sourceRect));
}

void CWndShadow::DrawPngVerticalAlignment(HDC dc, HDC source, int mode, int x, int y, int width,
                                          int height, RECT* sourceRect) {
  if (!sourceRect) return;
  BlitPieces(dc, LM::edge::PictureOf(source),
             LM::edge::TileVertically(mode, x, y, width, height, *sourceRect));
}

void CWndShadow::DrawPngHorizontalVerticalAlignment(HDC dc, HDC source, int modeX, int modeY,
                                                    int x, int y, int width, int height,
                                                    RECT* sourceRect) {
  if (!sourceRect) return;
  BlitPieces(dc, LM::edge::PictureOf(source),
             LM::edge::TileBoth(modeX, modeY, x, y, width, height, *sourceRect));
}

void CWndShadow::ShowShadow() {
  if (shadowWidget_) shadowWidget_->show();
}

void CWndShadow::HideShadow() {
  if (shadowWidget_) shadowWidget_->hide();
}

void CWndShadow::MoveShadow() {
  // A child shadow moves with its parent by itself; only a separate window needs moving.
  if (!parentWidget_ || !shadowWidget_ || placement_ != ShadowPlacement::kSeparateWindow) return;
  const RECT area =
      LM::edge::SeparateShadowRect(LM::ToRECT(parentWidget_->frameGeometry()), margin_);
  shadowWidget_->move(area.left, area.top);
}

void CWndShadow::DestroyShadowWindow() {
  // A child shadow may already have gone with its parent.
  delete shadowWidget_.data();
  shadowWidget_ = nullptr;
  shadowWnd_ = nullptr;
}

bool CWndShadow::ParentMinimisedOrMaximised() const {
  if (!parentWidget_) return false;
  // Full-screen is counted with minimised and maximised, so the shadow stays hidden in that state
  // as well.
  return (parentWidget_->windowState() &
          (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}
