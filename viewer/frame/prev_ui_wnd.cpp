#include "viewer/frame/prev_ui_wnd.h"

namespace LM {

CPrevUiWnd::CPrevUiWnd(IPreviewHost* mainWnd, std::function<void()> stepPrevious)
    : CArrowUiWnd({L"PrevWnd",
                   {L"PREVBTN_NOR", L"PREVBTN_HOV", L"PREVBTN_PUSH", L"PREVBTN_DIS"},
                   kHoverFlag,
                   kNormalFlags,
                   false},
                  mainWnd, std::move(stepPrevious)) {}

}  // namespace LM
