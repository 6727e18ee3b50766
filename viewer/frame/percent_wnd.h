#pragma once
// The zoom percentage shown for a moment after each zoom step. The image
// view formats the text ("%.0f%%" of the zoom) and decides when it shows.

#include "viewer/frame/text_popup_wnd.h"

namespace LM {

class CPercentWnd : public CTextPopupWnd {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_PERCENT_WND";
  static constexpr const wchar_t* kTextControl = L"txt_percent";

  CPercentWnd(IPreviewHost* mainWnd, CImagePreviewView* view);
};

}  // namespace LM
