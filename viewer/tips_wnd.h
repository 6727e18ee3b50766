#pragma once
// A short message over the picture, such as the end-of-folder notice.

#include "viewer/text_popup_wnd.h"

namespace LM {

class CTipsWnd : public CTextPopupWnd {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_TIPS_WND";
  static constexpr const wchar_t* kTextControl = L"txt_tips";

  CTipsWnd(IPreviewHost* mainWnd, CImagePreviewView* view);
};

}  // namespace LM
