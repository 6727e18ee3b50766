#pragma once
// An image list whose frames are drawn as nine-grids: "margin" ("l,t,r,b",
// or one value for all four) keeps the borders at their size while the
// middle stretches (or tiles with "tile").

#include <QMargins>

#include "platform/soui/s_skin_img_list.h"

namespace SOUI {

class SSkinImgFrame : public SSkinImgList {
  SOUI_CLASS_NAME(SSkinImgFrame, SSkinImgList, L"imgframe")
 public:
  const QMargins& GetMargins() const { return margins_; }

  // "margin", "margin-x" (left and right), "margin-y" (top and bottom).
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;

 protected:
  void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) override;

 private:
  QMargins margins_;
};

}  // namespace SOUI
