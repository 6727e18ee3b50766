#pragma once
// Where a file dialog opens: beside the picture on screen, as users expect of
// Open and Save as, else among their pictures, else at home. Never the
// program's own folder, which is where a dialog lands when given nothing.

#include <string>

namespace LM {

// The folder of `shown_picture` while it exists, else the user's Pictures
// folder while it exists, else the home folder (empty only without a home).
std::wstring DialogStartFolder(const std::wstring& shown_picture);

}  // namespace LM
