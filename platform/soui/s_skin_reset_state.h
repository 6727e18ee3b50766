#pragma once
// An image list whose widget states are mapped to frames by attributes
// "state0" ... "state7" (frame numbers, decimal or "0x" hex). Without them
// state n draws frame n, as a plain image list. A state outside 0 to 7 is
// not mapped: the image list draws it as it would any state (frame 0 when
// the state has no frame of its own).

#include <array>

#include "platform/soui/s_skin_img_list.h"

namespace SOUI {

class SSkinResetState : public SSkinImgList {
  SOUI_CLASS_NAME(SSkinResetState, SSkinImgList, L"resetstate")
 public:
  static constexpr int kStateCount = 8;

  int GetFrameOfState(int state) const;
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;

 protected:
  void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) override;

 private:
  std::array<int, kStateCount> frames_{0, 1, 2, 3, 4, 5, 6, 7};
};

}  // namespace SOUI
