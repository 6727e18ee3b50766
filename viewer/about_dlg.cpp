#include "viewer/about_dlg.h"

namespace LM {

int ShowAboutDialog(HWND) { return 0; }

}  // namespace LM
