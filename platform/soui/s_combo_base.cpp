/*
 * Implements the behaviour shared by every combo box: its attributes, the editor child or static
 * text, the drop button and the popup that hosts the derived class's list. CreateChildren reads
 * dropDownOnly_ and initialSel_, so those attributes take effect only if set before it runs; it
 * builds the editor, has the derived class create its list, then applies the initial selection.
 * DropDown makes the popup on first use and moves the list into it; CloseUp hides it again.
 * Keyboard moves go through SetCurSel and then OnSelChanged, which copies the item's text into the
 * text part and fires the event.
 */
#include "platform/soui/s_combo_base.h"

#include <QVBoxLayout>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_edit.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {

SComboBase::SComboBase() { setFocusPolicy(Qt::StrongFocus); }

// The drop-down window and the list are Qt children of the combo box (the
// list of the drop-down while it is open) and go with it.
SComboBase::~SComboBase() = default;

HRESULT SComboBase::SetAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  // A negative drop height is clamped to 0; a "curSel" of -1 means no initial selection.
  if (key == L"dropdown") dropDownOnly_ = BoolFromString(value);
  else if (key == L"dropheight") dropHeight_ = std::max(0, IntFromString(value, 200));
  else if (key == L"btnskin") btnSkin_.Reset(GetSkinByName(TrimBlanks(value)));
  else if (key == L"cursel") initialSel_ = IntFromString(value, -1);
  else return SWindow::SetAttribute(name, value, loading);
  return AfterAttribute(name, value, loading, S_OK);
}

BOOL SComboBase::CreateChildren(pugi::xml_node node) {
  if (!dropDownOnly_) {
    edit_ = new SEdit;
    InsertChild(edit_);
    if (pugi::xml_node style = node.child("editstyle")) edit_->InitFromXml(style);
    // The editor takes focus only from a click, so Tab focus lands on the combo box itself.
    edit_->GetEditor()->setFocusPolicy(Qt::ClickFocus);
  }
  CreateListBox(node);
  // Only the selection is set here; OnSelChanged is not called, so no event fires and the text
  // part is not filled.
  if (initialSel_ >= 0) SetCurSel(initialSel_);
  return TRUE;
}

QRect SComboBase::GetDropButtonRect() const {
  QRect r = GetClientRect();
  QSize size = btnSkin_ ? btnSkin_->GetSkinSize() * GetScale() / 100 : QSize();
  // Without a button skin the button is square, as wide as the client height: a 24-pixel-high box
  // gets a 24-pixel button.
  int width = size.isEmpty() ? r.height() : size.width();
  // QRect's right edge is inclusive, hence +1: a client 0..99 with a 24-pixel button puts the
  // button at x 76.
  return QRect(r.right() + 1 - width, r.top(), width, r.height());
}

void SComboBase::resizeEvent(QResizeEvent* event) {
  SWindow::resizeEvent(event);
  if (edit_) {
    QRect local = rect();
    // The editor covers everything left of the button, inset one pixel at the left, top and bottom
    // so the frame stays visible.
    local.setRight(local.right() - GetDropButtonRect().width());
    edit_->setGeometry(local.adjusted(1, 1, 0, -1));
  }
}

std::wstring SComboBase::GetWindowText(BOOL raw) const {
  return edit_ ? edit_->GetWindowText(raw) : staticText_;
}

void SComboBase::SetWindowText(const std::wstring& text) {
  if (edit_) edit_->SetWindowText(text);
  else staticText_ = SApplication::StringFromValue(text);
  Invalidate();
}

void SComboBase::OnSelChanged() {
  int sel = GetCurSel();
  // With no selection (-1) the text part is cleared.
  SetWindowText(sel >= 0 ? GetLBText(sel) : std::wstring());
  EventCBSelChange event(this);
  event.nCurSel = sel;
  FireEvent(event);
}

// dropDown_ is a QPointer, so it reads null if the popup has been deleted.
bool SComboBase::IsDroppedDown() const { return dropDown_ && dropDown_->isVisible(); }

void SComboBase::DropDown() {
  SWindow* list = GetListWindow();
  if (!list || IsDroppedDown()) return;
  if (!dropDown_) {
    auto* popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    popup->setStyleSheet(QStringLiteral("QWidget#comboDrop { border: 1px solid #a0a0a0; }"));
    popup->setObjectName(QStringLiteral("comboDrop"));
    dropDown_ = popup;
  }
  // The popup fits the list plus its 1-pixel border on each side, capped at the scaled drop
  // height: drop height 200 at 150 % caps it at 300, and a 120-pixel list gives 122.
  int height = std::min(GetDropHeight(), GetListHeight() + 2);
  // The list is moved into the popup's layout each time it opens.
  list->setParent(dropDown_);
  dropDown_->layout()->addWidget(list);
  list->QWidget::setVisible(true);
  QPoint below = mapToGlobal(QPoint(0, QWidget::height()));
  // The popup opens just under the box in screen coordinates, as wide as the box and never less
  // than 4 pixels high.
  dropDown_->setGeometry(below.x(), below.y(), width(), std::max(height, 4));
  dropDown_->show();
  // The list is laid out inside the 1-pixel margins, so it is 2 pixels narrower and lower than the
  // popup.
  list->OnRelayout(QRect(1, 1, width() - 2, std::max(height, 4) - 2));
  // The pushed state marks the open drop-down while it shows; CloseUp clears it.
  ModifyState(WndState_PushDown, 0);
}

void SComboBase::CloseUp() {
  if (!dropDown_) return;
  dropDown_->hide();
  ModifyState(0, WndState_PushDown);
}

void SComboBase::OnLButtonDown(UINT, QPoint pt) {
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  // An editable combo opens only from its button; a drop-down-only combo opens from a click
  // anywhere on it.
  if (!dropDownOnly_ && !GetDropButtonRect().contains(pt)) return;
  if (IsDroppedDown()) CloseUp();
  else DropDown();
}

void SComboBase::OnKeyDown(UINT vk, UINT, UINT) {
  int sel = GetCurSel();
  // Up and Down move the selection even while closed and stop at the ends; OnSelChanged runs only
  // when the list accepts the index.
  if (vk == VK_DOWN && sel + 1 < GetCount()) {
    if (SetCurSel(sel + 1)) OnSelChanged();
  } else if (vk == VK_UP && sel > 0) {
    if (SetCurSel(sel - 1)) OnSelChanged();
  } else if (vk == VK_ESCAPE && IsDroppedDown()) {
    CloseUp();
  } else {
    SetMsgHandled(FALSE);
  }
}

void SComboBase::OnPaint(SRenderTarget* rt) {
  PaintFrameAndButton(rt);
  if (!edit_ && !staticText_.empty()) {
    BeforePaint(rt);
    // The static text runs from 4 pixels in up to the drop button.
    QRect text = GetClientRect().adjusted(4, 0, -GetDropButtonRect().width(), 0);
    rt->DrawText(staticText_, text, GetStyle().GetTextAlign() | DT_SINGLELINE | DT_VCENTER);
    AfterPaint(rt);
  }
}

void SComboBase::PaintFrameAndButton(SRenderTarget* rt) {
  QRect r = GetClientRect();
  rt->FillSolidRect(r, GetStyle().GetBkgndColor());
  if (SSkinObjBase* skin = GetBkgndSkin()) skin->Draw(rt, r, GetStateIndex());
  else rt->DrawRectangle(r, RGBA(160, 160, 160, 255));
  QRect button = GetDropButtonRect();
  if (btnSkin_) {
    DWORD state = GetState();
    // Pushed or checked shows frame 2, hover frame 1, otherwise frame 0.
    btnSkin_->Draw(rt, button,
                   (state & (WndState_PushDown | WndState_Check)) ? 2
                   : (state & WndState_Hover)                     ? 1
                                                                  : 0);
  } else {
    QPointF c = QRectF(button).center();
    // The drawn arrow scales with the button: at 24 pixels high s is 4, so it is 8 pixels wide and
    // 4 high, pointing down.
    double s = button.height() / 6.0;
    QPainterPath arrow;
    arrow.moveTo(c.x() - s, c.y() - s / 2);
    arrow.lineTo(c.x() + s, c.y() - s / 2);
    arrow.lineTo(c.x(), c.y() + s / 2);
    arrow.closeSubpath();
    rt->FillPath(arrow, RGBA(96, 96, 96, 255));
  }
}

}  // namespace SOUI
