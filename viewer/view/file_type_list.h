#pragma once
// The type list of the toolkit's file dialogs. Its all-formats entry names
// every pattern, and a list sized to it makes the dialog as wide as the
// screen; the list keeps a usable width and each entry's whole text is its
// tip.

class QFileDialog;

namespace LM {

// Entries longer than this many average characters show elided.
inline constexpr int kTypeListChars = 48;

// For a dialog whose name filters are set; nothing for one without the
// list (a desktop's own dialog).
void KeepTypeListNarrow(QFileDialog& dialog);

}  // namespace LM
