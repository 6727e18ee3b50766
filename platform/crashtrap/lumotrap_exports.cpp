// The exported C functions of libLumotrap.so.

#include <stdlib.h>

#include <string>

#include "platform/crashtrap/crash_trap.h"
#include "platform/crashtrap/dump_folder.h"
#include "platform/crashtrap/lumotrap.h"

extern "C" {

int LumotrapInit(const char* version, int /*flags*/) {
  // Read here, outside any signal handler; a missing variable is passed as empty, which
  // ChooseDumpFolder treats like a relative path.
  const char* dataHome = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  std::string folder = LM::crashtrap::ChooseDumpFolder(
      LM::crashtrap::ExecutableFolder(), dataHome ? dataHome : "", home ? home : "");
  // A null version becomes empty, which SafeVersion turns into "unknown".
  return LM::crashtrap::Install(version ? version : "", folder) ? 1 : 0;
}

int LumotrapEnd() { return LM::crashtrap::Uninstall() ? 1 : 0; }

}  // extern "C"
