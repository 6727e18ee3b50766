#pragma once
// The program's run: "-open" (any case) or exit 0; the per-user mutex
// "LmImageCapture" or exit -1; then grab the primary screen, show the
// capture window and run until it ends. A failed grab or window is told to
// the user (and logged) and ends with 1.

#include "capture/capture_save.h"

namespace LM::capture {

int RunLumosnap(int argc, char** argv, const SaveHooks& save_hooks);

}  // namespace LM::capture
