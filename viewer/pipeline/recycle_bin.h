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

// IInternalFiles::Delete's answer when the trash refused the file: the
// reason travels in the answer, so the view can tell the user why the
// picture stayed. Other non-zero answers (not listed, declined) stay 1.
constexpr int kDeleteRefusedByTrash = 0x100;
int DeleteAnswerFor(win::shell::TrashFailure reason);
// The trash's reason behind a Delete answer; kNone for any other answer.
win::shell::TrashFailure TrashFailureOfDeleteAnswer(int answer);

// Puts a trash in place of the desktop's (tests); nullptr puts it back. The
// trash must outlive its use.
void SetRecycleBinForTesting(win::shell::ITrash* trash);

}  // namespace LM
