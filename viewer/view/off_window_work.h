#pragma once
// Work on a large picture (encoding, writing) that the user waits for, run
// on a thread of its own: the window's thread goes on painting and
// answering the window manager meanwhile, the user's input waits until the
// work is done, and a progress window says what is under way when it lasts.

#include <functional>
#include <string>

class QWidget;

namespace LM {

// Returns once `work` has ended. `text` is what the progress window says.
void RunOffWindowThread(const std::function<void()>& work, const std::wstring& text,
                        QWidget* owner);

}  // namespace LM
