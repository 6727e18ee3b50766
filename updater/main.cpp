// The update program. "-auto" checks silently; anything else shows the
// notice. Nothing in the suite passes switches: the viewer starts it plainly.

#include "platform/base/at_exit.h"
#include "updater/updater_runners.h"

int main() {
  base::AtExitManager at_exit;
  // "-prompt" and any other argument open the notice as well.
  return LM::HasCommandLineArg(LM::GetCommandLineArgs(), L"-auto") ? RunSilent() : RunWindow();
}
