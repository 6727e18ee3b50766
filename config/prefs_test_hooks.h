#pragma once
// Test hook LUMO_PREFS_CLICKS=<name>[,...]: once the dialog shows, its
// controls of those names are clicked in order through the toolkit's mouse
// path (press and release at the control's centre), each logged as "Test
// hook: clicked <name>". A name written "?<name>" is not clicked: its
// state is logged as "Test hook: <name> is ticked" (or "unticked"). One
// written "@<name>" is not clicked either: its place in the dialog's client
// area is logged as "Test hook: <name> at <x>,<y> <width>x<height>", for a
// test that acts as a user there. Unset, nothing is installed.

class CMainDlg;

namespace LM {

void InstallPrefsTestHooks(CMainDlg& dialog);

}  // namespace LM
