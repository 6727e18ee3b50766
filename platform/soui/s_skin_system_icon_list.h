#pragma once
// A skin that draws the desktop's file icons: its state is an index of the
// shell's icon list (as the shell's file information gives it for a file),
// drawn stretched to the rectangle. "flag" picks the list's size (0 large,
// 1 small, 2 extra large, 3 system small, 4 jumbo); without it the skin has
// no list, draws nothing and measures 0 x 0.

#include "platform/soui/s_skin_obj_base.h"

namespace SOUI {

class SSkinSystemIconList : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinSystemIconList, SSkinObjBase, L"sysiconlist")
 public:
  QSize GetSkinSize() const override { return iconSize_; }
  bool HasIconList() const { return hasList_; }

  // "flag": S_OK when the list of that size could be had, else S_FALSE.
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;

 protected:
  void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) override;

 private:
  bool hasList_ = false;
  QSize iconSize_{0, 0};
};

}  // namespace SOUI
