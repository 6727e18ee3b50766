#pragma once
// Turns reach their files on one thread of the render library, one after
// another in the order the views committed them, so the UI thread never
// waits for a write (a large PNG takes seconds to encode) and two commits of
// one file never overlap. The thread is joined before the library unloads,
// after every queued write has ended: a write is finished, never cut.

#include <cstdint>
#include <functional>

namespace LM {

// Queues the job; it runs on the commit thread, or at once on the calling
// thread when no thread can be made. Returns the job's ticket.
std::uint64_t QueueRotationCommit(std::function<void()> job);
// Waits until the job of that ticket and every one before it have ended.
void WaitForRotationCommit(std::uint64_t ticket);
// Runs what is queued to its end and joins the thread; a later commit
// starts it again.
void FinishRotationCommits();

}  // namespace LM
