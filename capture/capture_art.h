#pragma once
// The pictures compiled into the program (drawn at build time by res/art):
// tool buttons, pen sizes, colour swatches, the icons and the cursor.

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace LM::capture {

// Picture resource `id` (107, 108, 113-123, 132-142, 144-158, 164).
QPixmap CapturePicture(int id);
// A tool button's icon: normal picture 113 + id, hot (hover) 132 + id.
QIcon ToolIcon(int id);
// Cursor 164, the program's cross-hair.
QCursor CrossHairCursor();

}  // namespace LM::capture
