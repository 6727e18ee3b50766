#pragma once
// Leaving the program while a dialog is open. A modal dialog (a Qt dialog
// run by exec, a host dialog run by DoModal) or a popup menu runs an event
// loop of its own on the UI thread's stack, and is usually a child of the
// main window: destroying that window from inside the loop destroys the
// dialog under the code still running it. So an exit cancels every open
// dialog and menu, as the user's Cancel or Esc would, lets their loops
// return, and runs once the outermost run of the loop is back in charge.
// UI thread only.

#include <functional>

class QObject;

namespace SOUI {

// Cancels every modal dialog and popup menu open now. When none was open
// and no loop of theirs is on the stack, returns false and the caller goes
// on at once; otherwise returns true and runs `then` later from the
// outermost run, once every dialog and menu is gone (dialogs opened
// meanwhile, say by a loop that asks again, are cancelled too). Nothing
// runs when `context` is destroyed first; asking again for the same
// context while it waits changes nothing.
bool CancelModalsThen(QObject* context, std::function<void()> then);

// Whether a modal dialog or popup menu is open, or the loop of one is still
// on the stack.
bool ModalLoopsRunning();

}  // namespace SOUI
