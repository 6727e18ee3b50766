#pragma once
// Whether the viewer is the desktop's program for pictures, as the main
// window's menu and the settings program both show it, and the switch that
// makes it so or takes it back.

#include <string>

#include "formats/file_assoc.h"

namespace LM {

// True when a mimeapps.list names the viewer's entry as the default of one
// of its picture types. An application the desktop falls back on because it
// declares a type is no choice, so a fresh profile is never the viewer's.
bool IsDefaultPictureViewer();

// Makes the viewer the default of every type of FileAssoc::ExtensionList
// (writing its entry first), or takes it out of their defaults leaving other
// programs' choices alone. Blocks on the desktop: call it off the UI thread
// where that matters.
void SetDefaultPictureViewer(bool makeDefault, const std::wstring& programFolder,
                             const FileAssoc::Texts& texts);

}  // namespace LM
