/*
 * Remaps widget states to image-list frames. The attributes state0 to state7 overwrite entries of
 * a per-state frame table, and drawing passes the state through that table before handing it to
 * the image list's own drawing.
 */
#include "platform/soui/s_skin_reset_state.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

int SSkinResetState::GetFrameOfState(int state) const {
  // With "state2" set to 5, state 2 draws frame 5; state 9 falls outside the table and passes
  // through as 9.
  return state >= 0 && state < kStateCount ? frames_[static_cast<size_t>(state)] : state;
}

HRESULT SSkinResetState::SetAttribute(const std::wstring& name, const std::wstring& value,
                                      BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  // The key must be exactly "state" plus one digit from 0 to 7, so "state8" or "state10" go on to
  // the image list.
  if (key.size() == 6 && key.compare(0, 5, L"state") == 0 && key[5] >= L'0' &&
      key[5] < L'0' + kStateCount) {
    frames_[static_cast<size_t>(key[5] - L'0')] = IntFromString(value);
    return AfterAttribute(name, value, loading, S_FALSE);
  }
  return SSkinImgList::SetAttribute(name, value, loading);
}

void SSkinResetState::_Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) {
  SSkinImgList::_Draw(rt, rect, GetFrameOfState(state), alpha);
}

}  // namespace SOUI
