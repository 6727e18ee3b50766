#pragma once
// How the viewer takes files dragged onto it: as a copy, or as a link where
// the source offers no copy, never as a move. A source (a file manager)
// carries out the action the target chose, and a move would take the user's
// file away.

class QDropEvent;

namespace LM {

// Chooses Copy (else Link) on a drag entering or moving over the window, or
// on the drop, and accepts it; false, with the event ignored, when the
// source offers neither or carries no file names.
bool AcceptFilesAsCopy(QDropEvent& event);

// A drag of file names whose source offers to move them and nothing else:
// refused as any other, but the user is told why, as the refusal alone
// shows only a forbidden pointer.
bool OffersOnlyMove(const QDropEvent& event);

// The language key of that reason.
inline constexpr const wchar_t* kMoveOnlyDropKey = L"IDS_MAINAPP_DROP_MOVEONLY";

}  // namespace LM
