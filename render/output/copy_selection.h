#pragma once
// The copy on an X11 desktop: served by the clipboard owner on its own
// thread and X connection, so another program's paste of a large picture
// never holds the window's thread. Elsewhere (the offscreen platform of the
// tests, Wayland) and when that owner cannot serve, the caller puts the copy
// on Qt's clipboard as before.

#include <vector>

#include "platform/win/selection/clipboard_selection_owner.h"

namespace LM {

// True once the copy's targets are on the X clipboard. The owner is made on
// first use.
bool OfferCopyOnX11(std::vector<win::SelectionTarget> targets);

// The library's end: a copy still owned goes to a clipboard manager where
// one runs (a bounded wait), and the owner's thread ends before the code it
// runs can be unloaded. A copy made afterwards starts a new owner.
void EndCopySelection();

}  // namespace LM
