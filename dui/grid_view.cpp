/*
 * Adds three hidden white captions and a check box to a thumbnail window when its children are
 * built from markup, and shows the captions while the pointer is over it. SetCaptions,
 * ShowCaptions and SetChecked act only on the children CreateChildren made and skip any that are
 * null. Mouse move and hover show the captions, leaving hides them, and ResetBackground clears the
 * image and restores the default skin.
 */
#include "dui/grid_view.h"

#include "platform/soui/s_check_box.h"
#include "platform/soui/s_static.h"

namespace SOUI {
namespace {

// One position per caption, in the order SetCaptions fills them.
const wchar_t* const kCaptionPos[3] = {L"10,83,@100,@18", L"[10,83,@100,@18", L"10,[0,-45,@20"};

}  // namespace

BOOL GridView::CreateChildren(pugi::xml_node node) {
  const BOOL created = SThumbImageWnd::CreateChildren(node);
  // Mouse tracking lets the window receive the hover and leave messages that show and hide the
  // captions.
  SetAttribute(L"trackMouseEvent", L"1", FALSE);
  for (int i = 0; i < 3; ++i) {
    auto* caption = new SStatic;
    InsertChild(caption);
    caption->SetAttribute(L"text", L"", TRUE);
    caption->SetAttribute(L"pos", kCaptionPos[i], TRUE);
    caption->SetAttribute(L"colorText", L"#FFFFFF", TRUE);
    caption->SetAttribute(L"trackMouseEvent", L"1", TRUE);
    caption->SetAttribute(L"dotted", L"1", TRUE);
    caption->SetVisible(FALSE, FALSE);
    captions_[i] = caption;
  }
  check_ = new SCheckBox;
  InsertChild(check_);
  const wchar_t* const attributes[][2] = {
      {L"pos", L"-20,{0,@40,@20"},
      {L"skin", L"_skin.common.checkbox"},
      {L"focusSkin", L"_skin.checkbox.focus"},
      {L"text", L""},
      {L"font", L"font:微软雅黑,size:14"},
      {L"colorText", L"#FFFFFF"},
      {L"trackMouseEvent", L"1"},
  };
  for (const auto& attribute : attributes) check_->SetAttribute(attribute[0], attribute[1], TRUE);
  return created;
}

void GridView::SetCaptions(const std::wstring& first, const std::wstring& second,
                           const std::wstring& third) {
  const std::wstring* texts[3] = {&first, &second, &third};
  for (int i = 0; i < 3; ++i) {
    if (captions_[i]) captions_[i]->SetWindowText(*texts[i]);
  }
}

void GridView::ShowCaptions(bool show) {
  for (SStatic* caption : captions_) {
    if (caption) caption->SetVisible(show ? TRUE : FALSE);
  }
  // The check box is made visible on both show and hide; only the captions follow show.
  if (check_) check_->SetVisible(TRUE);
  // Positions are updated only when showing, so the captions that were just made visible are laid
  // out.
  if (show) UpdateChildrenPosition();
}

void GridView::SetChecked(bool checked) {
  if (check_) check_->SetCheck(checked ? TRUE : FALSE);
}

void GridView::ResetBackground() {
  SetImage(QImage());
  SetSkin(GetSkinByName(kDefaultBackground));
}

void GridView::OnMouseMove(UINT flags, QPoint pt) {
  ShowCaptions(true);
  SThumbImageWnd::OnMouseMove(flags, pt);
}

void GridView::OnMouseHover(UINT flags, QPoint pt) {
  ShowCaptions(true);
  SThumbImageWnd::OnMouseHover(flags, pt);
}

void GridView::OnMouseLeave() {
  // The base class's leave handling runs before the captions are hidden.
  SThumbImageWnd::OnMouseLeave();
  ShowCaptions(false);
}

}  // namespace SOUI
