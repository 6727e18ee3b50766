#pragma once
// A thumbnail cell of a picture grid: three caption lines shown only while
// the mouse is over the cell, and a check box that always shows.

#include <string>

#include "dui/s_thumb_image_wnd.h"

namespace SOUI {

class SStatic;
class SCheckBox;

class GridView : public SThumbImageWnd {
  SOUI_CLASS_NAME(GridView, SThumbImageWnd, L"gridview")
 public:
  static constexpr const wchar_t* kDefaultBackground = L"_skin.main.grid.default.bg";

  BOOL CreateChildren(pugi::xml_node node) override;

  void SetCaptions(const std::wstring& first, const std::wstring& second,
                   const std::wstring& third);
  void ShowCaptions(bool show);
  void SetChecked(bool checked);
  void ResetBackground();

  SStatic* GetCaption(int index) const { return captions_[index]; }
  SCheckBox* GetCheckBox() const { return check_; }

 protected:
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnMouseHover(UINT flags, QPoint pt) override;
  void OnMouseLeave() override;

 private:
  SStatic* captions_[3] = {nullptr, nullptr, nullptr};
  SCheckBox* check_ = nullptr;
};

}  // namespace SOUI
