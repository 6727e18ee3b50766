/*
 * Draw skips null targets and empty rectangles, multiplies the caller's alpha by the skin's own,
 * and passes the result to the virtual _Draw that each skin overrides. SetAttribute handles
 * "name", "alpha" and "scale" and passes the rest to SObject.
 */
#include "platform/soui/s_skin_obj_base.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

void SSkinObjBase::Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) {
  if (!rt || rect.isEmpty()) return;
  // The two alphas multiply: 128 and 128 give 128 * 128 / 255 = 64.
  _Draw(rt, rect, state, static_cast<BYTE>(alpha * alpha_ / 255));
}

void SSkinObjBase::_Draw(SRenderTarget*, const QRect&, int, BYTE) {}

HRESULT SSkinObjBase::SetAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  if (key == L"name") {
    name_ = value;
    return S_FALSE;
  }
  if (key == L"alpha") {
    // Values outside 0..255 are clamped, so 300 becomes 255.
    alpha_ = static_cast<BYTE>(std::clamp(IntFromString(value, 255), 0, 255));
    return S_OK;
  }
  if (key == L"scale") {
    int scale = IntFromString(value, 100);
    // A zero or negative scale keeps the previous one.
    if (scale > 0) scale_ = scale;
    return S_OK;
  }
  return SObject::SetAttribute(name, value, loading);
}

}  // namespace SOUI
