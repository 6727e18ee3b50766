#pragma once
// An animated PNG as a skin. Qt has no APNG reader here, so the skin holds
// the PNG's default picture as its one frame until a reader is installed.

#include "platform/soui/s_skin_ani.h"

namespace SOUI {

class SSkinAPNG : public SSkinAni {
  SOUI_CLASS_NAME(SSkinAPNG, SSkinAni, L"apng")

 protected:
  const char* Format() const override { return "apng"; }
};

}  // namespace SOUI
