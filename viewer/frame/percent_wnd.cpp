#include "viewer/frame/percent_wnd.h"

namespace LM {

// The text popup with the percentage layout, its text control and two fixed sizes.
CPercentWnd::CPercentWnd(IPreviewHost* mainWnd, CImagePreviewView* view)
    : CTextPopupWnd(kLayout, kTextControl, QSize(100, 36), QSize(100, 32), mainWnd, view) {}

}  // namespace LM
