#pragma once
// A modal dialog closes on a key's press (Enter accepts, Escape cancels);
// the key's release then reaches the window that has the focus again, which
// never saw the press. Windows that act on a release (Enter switches full
// screen on its release) would act on a key meant for the dialog.

#include <chrono>

namespace LM {

// Drops key releases until the next key press, or until `bound` passed.
// Called right after a modal dialog's loop returned, on the UI thread.
void DropKeyReleasesOfClosedDialog(
    std::chrono::milliseconds bound = std::chrono::milliseconds(1000));

}  // namespace LM
