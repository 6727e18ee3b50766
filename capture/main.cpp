// Lumosnap: freezes the primary screen, lets the user select, annotate and
// copy or save a part of it. Started by the viewer as "Lumosnap -open".
#include "capture/capture_app.h"

int main(int argc, char** argv) {
  return LM::capture::RunLumosnap(argc, argv, LM::capture::DesktopSaveHooks());
}
