/*
 * Builds the tips popup from its layout, text control and two sizes.
 */
#include "viewer/tips_wnd.h"

namespace LM {

CTipsWnd::CTipsWnd(IPreviewHost* mainWnd, CImagePreviewView* view)
    : CTextPopupWnd(kLayout, kTextControl, QSize(400, 36), QSize(260, 32), mainWnd, view) {}

}  // namespace LM
