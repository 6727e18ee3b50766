#pragma once
// What the launcher's first-look window and the viewer that removes it agree
// on: the variable that names the window and the property that proves the
// window belongs to this process.

namespace LM::firstlook {

// The window's id in decimal, set by the launcher once the window is shown.
inline constexpr char kFirstLookWindowVariable[] = "LUMO_FIRST_LOOK_WINDOW";
// CARDINAL/32 on the window: the pid of the process that showed it.
inline constexpr char kFirstLookAtom[] = "_LUMO_FIRST_LOOK";

// A rectangle in root-window pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

}  // namespace LM::firstlook
