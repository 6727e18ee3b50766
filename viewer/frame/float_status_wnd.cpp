/*
 * Builds the floating button bar from the kLayout layout. CreateBar creates a hidden popup host
 * and sends it WM_INITDIALOG, so that OnInitDialog looks up each of kButtons by name into buttons_
 * and sets their tips; it then makes the host widget a child overlay of the owner's top-level
 * widget. RefreshTexts and ApplyTexts set the tips again from the language table. MatchOwnerWidth
 * and DockToOwnerBottom move and size the host widget, and WindowRect reports it in screen
 * coordinates.
 */
#include "viewer/frame/float_status_wnd.h"

#include <QWidget>

#include "common/lang_manager.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/overlay_placement.h"

namespace LM {

// The order fixes the indices: ButtonAt(i) is the button named kButtons[i].name, and its tip is
// kButtons[i].tipKey.
const std::array<CFloatStatusWnd::Button, CFloatStatusWnd::kButtonCount>
    CFloatStatusWnd::kButtons = {{
        {L"btn_status_wnd_fit_view", L"IDS_MAINAPP_BTNFITVIEW"},
        {L"btn_status_wnd_zoom_in", L"IDS_MAINAPP_BTNZOOMIN"},
        {L"btn_status_wnd_zoom_out", L"IDS_MAINAPP_BTNZOOMOUT"},
        {L"btn_status_wnd_prev", L"IDS_MAINAPP_BTNPREV"},
        {L"btn_status_wnd_slide_play", L"IDS_MAINAPP_BTNSLIDERPLAY"},
        {L"btn_status_wnd_next", L"IDS_MAINAPP_BTNNEXT"},
        {L"btn_status_wnd_left_rotate", L"IDS_MAINAPP_BTNLEFTROTATE"},
        {L"btn_status_wnd_right_rotate", L"IDS_MAINAPP_BTNRIGHTROTATE"},
        {L"btn_status_wnd_delete", L"IDS_MAINAPP_BTNDELETE"},
    }};

CFloatStatusWnd::CFloatStatusWnd(IPreviewHost* mainWnd, CImagePreviewView* view)
    : SOUI::SHostWnd(kLayout), mainWnd_(mainWnd), view_(view) {}

CFloatStatusWnd::~CFloatStatusWnd() {
  if (IsWindow()) DestroyWindow();
}

bool CFloatStatusWnd::CreateBar(HWND owner) {
  QWidget* parent = OverlayParentFor(owner);
  if (!parent || IsWindow()) return false;
  // Created with zero size; the later MoveWindow calls give it its size.
  if (!Create(nullptr, WS_POPUP, WS_EX_NOACTIVATE, 0, 0, 0, 0)) return false;
  // OnInitDialog runs here, so buttons_ and the tips are filled before CreateBar returns.
  SendMessage(WM_INITDIALOG, 0, 0);
  MakeChildOverlay(GetHostWidget(), parent);
  return true;
}

BOOL CFloatStatusWnd::OnInitDialog(HWND, LPARAM) {
  for (int i = 0; i < kButtonCount; ++i) buttons_[i] = FindChildByName(kButtons[i].name);
  ApplyTexts();
  return FALSE;
}

void CFloatStatusWnd::RefreshTexts() {
  // The host is told of the language first; the tips are applied after it.
  SendMessage(SOUI::UM_SETLANGUAGE);
  ApplyTexts();
}

void CFloatStatusWnd::ApplyTexts() {
  for (int i = 0; i < kButtonCount; ++i) {
    // A button the layout lacks stays null and is skipped.
    if (buttons_[i]) buttons_[i]->SetAttribute(L"tip", GetLangText(kButtons[i].tipKey), FALSE);
  }
}

void CFloatStatusWnd::MatchOwnerWidth(const RECT& rect) {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  // Only the width follows the rectangle: a rectangle from x 100 to 1000 gives 900 px, with the
  // height unchanged, at (0, 0).
  MoveWindow(0, 0, rect.right - rect.left, widget->height());
}

void CFloatStatusWnd::DockToOwnerBottom() {
  QWidget* widget = GetHostWidget();
  if (!widget || !view_) return;
  const QRect view = ScreenRectOf(view_);
  // The point is on the screen: a view with top 100 and height 800 gives y 857, mapped into the
  // parent's coordinates when the host has a parent.
  const QPoint at = widget->parentWidget()
                        ? widget->parentWidget()->mapFromGlobal(
                              QPoint(view.left(), view.top() + view.height() - kDockHeight))
                        : QPoint(view.left(), view.top() + view.height() - kDockHeight);
  MoveWindow(at.x(), at.y(), view.width(), widget->height());
}

RECT CFloatStatusWnd::WindowRect() const {
  const QRect r = ScreenRectOf(GetHostWidget());
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace LM
