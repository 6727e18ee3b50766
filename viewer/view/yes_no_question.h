#pragma once
// A Yes/No question in the language the user chose: Qt's standard buttons
// speak the system's language instead. UI thread only.

#include <string>

class QWidget;

namespace LM {

// Asks with a modal box over parent's window; true for Yes. Closing the box
// or Escape answers No. `yes_by_default` picks the button Enter presses.
bool AskYesNo(QWidget* parent, const std::wstring& title, const std::wstring& question,
              bool yes_by_default);

}  // namespace LM
