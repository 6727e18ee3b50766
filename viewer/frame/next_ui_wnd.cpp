#include "viewer/frame/next_ui_wnd.h"

namespace LM {

// The shared arrow button set up as the next arrow: its name, four face pictures, its flag values
// and a true last field. Clicks run stepNext.
CNextUiWnd::CNextUiWnd(IPreviewHost* mainWnd, std::function<void()> stepNext)
    : CArrowUiWnd({L"NextWnd",
                   {L"NEXTBTN_NOR", L"NEXTBTN_HOV", L"NEXTBTN_PUSH", L"NEXTBTN_DIS"},
                   kHoverFlag,
                   kNormalFlags,
                   true},
                  mainWnd, std::move(stepNext)) {}

}  // namespace LM
