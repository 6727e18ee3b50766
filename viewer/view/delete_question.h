#pragma once
// The question asked before a picture goes to the trash, when the user's
// settings want one. UI thread only.

#include <string>

class QWidget;

namespace LM {

// The question's text in the current language, naming the picture's file.
std::wstring DeleteQuestionText(const std::wstring& path);

// Asks with a modal Yes/No box over parent's window; true for Yes. Closing
// the box or Escape answers No.
bool AskToMoveToTrash(QWidget* parent, const std::wstring& path);

}  // namespace LM
