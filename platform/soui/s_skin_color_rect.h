#pragma once
// Flat colour per state: "normal", "hover", "pushdown", "disable"; a state
// without its own colour uses the normal one. "border" and "cornerRadius"
// draw a frame and round the corners.

#include "platform/soui/attr_values.h"
#include "platform/soui/s_skin_obj_base.h"

namespace SOUI {

class SSkinColorRect : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinColorRect, SSkinObjBase, L"colorrect")
 public:
  int GetStates() const override { return 4; }
  COLORREF GetColor(int state) const;

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;

 protected:
  void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) override;

 private:
  COLORREF colors_[4] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
  COLORREF border_ = CR_INVALID;
  int radius_ = 0;
};

}  // namespace SOUI
