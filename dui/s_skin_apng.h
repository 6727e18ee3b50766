#pragma once
// An animated PNG as a skin, read by our own frame decoder. A PNG without
// animation, or a damaged one, shows its still picture as the one frame.

#include "platform/soui/s_skin_ani.h"

namespace SOUI {

class SSkinAPNG : public SSkinAni {
  SOUI_CLASS_NAME(SSkinAPNG, SSkinAni, L"apng")

 protected:
  const char* Format() const override { return "apng"; }
  bool DecodeFrames(const QByteArray& bytes, std::vector<Frame>* frames) const override;
};

}  // namespace SOUI
