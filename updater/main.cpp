// The update program. "-auto" checks silently; anything else shows the
// notice. Nothing in the suite passes switches: the viewer starts it plainly.

#include <string>
#include <vector>

#include "platform/base/at_exit.h"
#include "updater/updater_runners.h"

int main(int argc, char** argv) {
  base::AtExitManager at_exit;
  const std::vector<std::string> args(argv, argv + argc);
  return HasCommandLineArg(args, "-auto") ? RunSilent() : RunWindow();
}
