/*
 * A combo box whose drop-down is an SListBox built in CreateListBox. The class comes from
 * listStyle's wndclass, falling back to kListClass; the list takes the other listStyle attributes
 * and the items from XML. The list holds the selection: GetCurSel, GetCount, GetLBText and
 * SetCurSel forward to it. UpdateSelection copies the selected text into the edit part, repaints
 * and calls OnSelChanged. Without an edit part, OnPaint draws the selected icon and text itself
 * through IconRect and ItemTextRect.
 */
#include "dui/s_combo_box_ex.h"

#include "platform/base/logging.h"
#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_edit.h"
#include "platform/soui/s_list_box.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

SComboBoxEx::SComboBoxEx() {
  GetEventSet()->addEvent(EventCBSelChanging::EventID, EventCBSelChanging::kName);
}

// The list is a Qt child of the combo box (or of its drop-down) and goes
// with it.
SComboBoxEx::~SComboBoxEx() = default;

HRESULT SComboBoxEx::SetAttribute(const std::wstring& name, const std::wstring& value,
                                  BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  // These three values are read only by IconRect and ItemTextRect.
  if (key == L"x-offset") xOffset_ = IntFromString(value, 0);
  else if (key == L"y-offset") yOffset_ = IntFromString(value, 0);
  else if (key == L"spacing") spacing_ = IntFromString(value, 0);
  else return SComboBase::SetAttribute(name, value, loading);
  return AfterAttribute(name, value, loading, S_OK);
}

void SComboBoxEx::CreateListBox(pugi::xml_node node) {
  pugi::xml_node style = node.child("listStyle");
  std::wstring cls = kListClass;
  if (pugi::xml_attribute attr = style.attribute("wndclass")) cls = Utf8ToWide(attr.value());
  SApplication* app = SApplication::getSingletonPtr();
  SWindow* made = app ? app->CreateWindowByName(cls) : nullptr;
  // The window must pass both IsClass and the dynamic_cast; anything else is deleted.
  list_ = made && made->IsClass(kListClass) ? dynamic_cast<SListBox*>(made) : nullptr;
  if (!list_) {
    delete made;
    LOG(WARNING) << "comboboxex: list class \"" << cls << "\" is not a " << kListClass
                 << "; using " << kListClass;
    made = app ? app->CreateWindowByName(kListClass) : nullptr;
    list_ = made && made->IsClass(kListClass) ? dynamic_cast<SListBox*>(made) : nullptr;
    // If even the default class fails, list_ stays null and the getters report -1, 0 or empty
    // text.
    if (!list_) {
      delete made;
      LOG(ERROR) << "comboboxex: no " << kListClass << " class registered";
      return;
    }
  }
  // The list lives hidden under the combo box until the drop-down opens.
  list_->setParent(this);
  list_->QWidget::setVisible(false);
  // wndclass is skipped because it only chose the class; pos and hotTrack are set after the loop,
  // so they override listStyle.
  for (pugi::xml_attribute attr : style.attributes()) {
    if (std::string(attr.name()) == "wndclass") continue;
    list_->SetAttribute(Utf8ToWide(attr.name()), Utf8ToWide(attr.value()), TRUE);
  }
  list_->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
  list_->SetAttribute(L"hotTrack", L"1", TRUE);
  list_->SetID(kListId);
  list_->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
  // A missing icon or data attribute reads 0.
  for (pugi::xml_node item : node.child("items").children("item")) {
    list_->AddString(Utf8ToWide(item.attribute("text").value()), item.attribute("icon").as_int(0),
                     static_cast<LPARAM>(item.attribute("data").as_int(0)));
  }
  list_->subscribeEvent(EVT_LB_SELCHANGED, [this](EventArgs* e) {
    // Returning false while closed leaves the event unhandled here.
    if (!IsDroppedDown()) return false;
    auto* change = static_cast<EventLBSelChanged*>(e);
    list_->SetCurSel(change->nNewSel);
    UpdateSelection();
    EventCBSelChanging changing(this);
    changing.nOldSel = change->nOldSel;
    changing.nNewSel = change->nNewSel;
    // Subscribers see EventCBSelChanging after the selection and the edit text have already
    // changed.
    FireEvent(changing);
    // The shell's list sends no command on release: any pick closes.
    CloseUp();
    return true;
  });
  list_->subscribeEvent(EVT_CMD, [this](EventArgs*) {
    if (!IsDroppedDown()) return false;
    CloseUp();
    return true;
  });
}

void SComboBoxEx::UpdateSelection() {
  SEdit* edit = GetEditPart();
  // updatingEdit_ stops re-entry: if setting the edit text leads back here, the nested call skips
  // the edit.
  if (edit && !updatingEdit_) {
    updatingEdit_ = true;
    const int sel = GetCurSel();
    // No selection (-1) clears the edit.
    edit->SetWindowText(sel >= 0 ? GetLBText(sel) : std::wstring());
    updatingEdit_ = false;
  }
  Invalidate();
  OnSelChanged();
}

SWindow* SComboBoxEx::GetListWindow() const { return list_; }

int SComboBoxEx::GetListHeight() const {
  if (!list_ || list_->GetCount() == 0) return GetDropHeight();
  const QMargins margins = list_->contentsMargins();
  // Example: 5 items 24 high with margins of 2 and 2 give 124; an empty or missing list uses
  // GetDropHeight instead.
  return list_->GetItemHeight() * list_->GetCount() + margins.top() + margins.bottom();
}

int SComboBoxEx::GetCurSel() const { return list_ ? list_->GetCurSel() : -1; }

int SComboBoxEx::GetCount() const { return list_ ? list_->GetCount() : 0; }

std::wstring SComboBoxEx::GetLBText(int index) const {
  return list_ ? list_->GetText(index) : std::wstring();
}

BOOL SComboBoxEx::SetCurSel(int index) {
  if (!list_ || !list_->SetCurSel(index)) return FALSE;
  UpdateSelection();
  return TRUE;
}

SSkinObjBase* SComboBoxEx::SelectedIcon(int* frame) const {
  const int sel = GetCurSel();
  // With an edit part there is no icon; an item icon of -1 also means none.
  if (!list_ || sel < 0 || GetEditPart()) return nullptr;
  *frame = list_->GetItemIcon(sel);
  return *frame != -1 ? list_->GetIconSkin() : nullptr;
}

QRect SComboBoxEx::IconRect() const {
  int frame = -1;
  SSkinObjBase* skin = SelectedIcon(&frame);
  if (!skin) return {};
  QRect text = GetClientRect();
  text.setRight(GetDropButtonRect().left() - 1);
  const QSize size = skin->GetSkinSize() * GetScale() / 100;
  // Centred across the height; the offset moves it up.
  const int top = text.top() + (text.height() - size.height()) / 2 - yOffset_;
  return QRect(QPoint(text.left() + xOffset_ + 1, top), size);
}

QRect SComboBoxEx::ItemTextRect() const {
  QRect text = GetClientRect();
  text.setRight(GetDropButtonRect().left() - 1);
  // With no icon the width is 0, so the text starts spacing_ plus 7 from the left.
  text.setLeft(text.left() + IconRect().width() + spacing_ + 7);
  return text;
}

void SComboBoxEx::OnPaint(SRenderTarget* rt) {
  const int sel = GetCurSel();
  // With no selection or with an edit part, the base class paints everything.
  if (sel < 0 || GetEditPart()) {
    SComboBase::OnPaint(rt);
    return;
  }
  // The selected item's text goes beside its icon, in place of the base's
  // text: drawn once, whatever the background.
  PaintFrameAndButton(rt);
  QRect part = GetClientRect();
  part.setRight(GetDropButtonRect().left() - 1);
  int frame = -1;
  if (SSkinObjBase* skin = SelectedIcon(&frame)) skin->Draw(rt, IconRect(), frame);
  BeforePaint(rt);
  rt->DrawText(GetWindowText(), ItemTextRect(),
               GetStyle().GetTextAlign() | DT_SINGLELINE | DT_VCENTER);
  AfterPaint(rt);
  // The dotted focus frame sits 2 inside the text part, left of the drop button.
  if (hasFocus()) {
    SPen dotted;
    dotted.color = RGBA(96, 96, 96, 255);
    dotted.style = PS_DOT;
    const SPen old = rt->SelectPen(dotted);
    rt->DrawRectangle(part.adjusted(2, 2, -2, -2));
    rt->SelectPen(old);
  }
}

void SComboBoxEx::OnScaleChanged(int scale) {
  SComboBase::OnScaleChanged(scale);
  // The new scale is sent to the list as well, so it is sized like the combo box.
  if (list_) list_->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
}

void SComboBoxEx::OnLanguageChanged() {
  SComboBase::OnLanguageChanged();
  if (list_) list_->SSendMessage(UM_SETLANGUAGE);
}

}  // namespace SOUI
