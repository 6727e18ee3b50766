#pragma once
// An animated GIF as a skin.

#include "platform/soui/s_skin_ani.h"

namespace SOUI {

class SSkinGif : public SSkinAni {
  SOUI_CLASS_NAME(SSkinGif, SSkinAni, L"gif")

 protected:
  const char* Format() const override { return "gif"; }
};

}  // namespace SOUI
