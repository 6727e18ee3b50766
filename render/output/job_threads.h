#pragma once
// The threads of print, save-as and background decode jobs. The caller does
// not wait for its job, but every job is registered here and joined at
// shutdown (the last factory destroyed, or the library's static teardown), so
// no job outlives the library's code.

#include <functional>

namespace LM {

// Starts the job on a thread of its own; false when no thread can be made.
bool StartJobThread(std::function<void()> job);
// Waits for every job started so far, finished or not.
void JoinJobThreads();

}  // namespace LM
