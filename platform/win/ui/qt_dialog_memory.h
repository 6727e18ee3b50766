#pragma once
// Qt's own dialogs (file, colour) remember their state (recent folders, the
// side bar, the view's columns) in a settings file of Qt's, which they read
// when made and write when they close, on the window's thread: a lock file and
// the settings each synced to disk. On a machine busy writing (a camera's
// import, a large save of the viewer's own, a copy to a slow disk) each sync
// waits its turn behind everything queued: a Save dialog held the window 2.3 s
// as it closed.
//
// The viewer tells its dialogs the folder and name each time, so that state
// is not kept: each dialog starts as Qt makes it, and none touches the disk.

namespace LM::win {

// Call once, before the first dialog. Qt's settings are then neither read nor
// written; the program's own settings are its own files and are unaffected.
void KeepQtDialogStateOffDisk();

}  // namespace LM::win
