/*
 * Gives the main frame's view command handler a body that ignores every command.
 */
#include "viewer/main_frame_wnd.h"

namespace LM {

void CMainFrameWnd::RunViewCommand(std::int32_t) {}

}  // namespace LM
