#pragma once
// The settings program's start-up, run and teardown; its exit code.
//
// One instance per user session: a second start raises the first dialog
// and ends (waiting at most 5 s for a first one that is still starting).
// Without a window system, or with an empty UI package (after the warning
// box), the program ends with 0.

namespace LM {

int RunPrefs();

}  // namespace LM
