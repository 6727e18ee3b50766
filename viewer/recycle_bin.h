#pragma once
// Deleting files so that the user can take them back: the desktop's trash.

#include <string>
#include <vector>

#include "platform/win/shell/trash.h"

namespace LM {

// Moves every path to the trash, each tried even after one failed (the
// moved ones stay moved: each can be restored alone). The result is the
// first failure, logged with its path; an empty list fails as an empty path.
win::shell::TrashResult MoveToRecycleBin(const std::vector<std::wstring>& paths);

// Puts a trash in place of the desktop's (tests); nullptr puts it back. The
// trash must outlive its use.
void SetRecycleBinForTesting(win::shell::ITrash* trash);

}  // namespace LM
