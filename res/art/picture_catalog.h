#pragma once
// Every picture the suite draws, with where it goes. Folders are relative to
// the art output folder: <package>/img for toolkit skins, viewer/pic for the
// "PIC" pictures the resource module serves by name, viewer/cursor for the
// cursors, <package>/icon for each program's ICON_LOGO, and program/... for
// files laid straight into the program folder (res/error.png, icon/*.ico,
// ico/default.png).

#include <string>
#include <vector>

#include "res/art/picture.h"

namespace LM::art {

const std::vector<Picture>& AllPictures();
const std::vector<IconFile>& AllIcons();

// The picture of that name written into that folder, or null.
const Picture* FindPicture(const std::string& name, const std::string& folder);
const IconFile* FindIcon(const std::string& name, const std::string& folder);

}  // namespace LM::art
