#pragma once
// Deleting files so that the user can take them back: the desktop's trash.

#include <string>
#include <vector>

namespace LM {

// Moves every path to the trash. False for an empty list or when any path
// could not be moved (the others stay moved: each can be restored alone).
bool MoveToRecycleBin(const std::vector<std::wstring>& paths);

}  // namespace LM
