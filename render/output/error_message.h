#pragma once
// The message boxes of the print and save-as jobs: shown on the UI thread,
// without owner window, with the system's caption and an OK button, whatever
// thread reports them.

#include <functional>
#include <string>

namespace LM {

// Caption of every job message.
inline constexpr wchar_t kJobErrorCaption[] = L"Swiftpane Error";

// Where a job's failure text goes; the default is ShowJobError.
using JobMessageSink = std::function<void(const std::wstring& text)>;

// Queues the message box for the UI thread and returns at once. Without a
// widget application there is nothing to show it on, and the text goes to
// the debug log instead.
void ShowJobError(const std::wstring& text);
// Drops message boxes still queued; for shutdown, on the UI thread, so no
// queued call into this library runs after it is unloaded.
void DropPendingJobErrors();

}  // namespace LM
