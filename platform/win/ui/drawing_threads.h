#pragma once
// Qt's raster painter splits large fills, scaled and converted pictures over
// the shared thread pool and waits for every part. A pool thread that cannot
// be started (an address-space limit leaves no room for its stack) leaves its
// part undone, and the painting thread waits for ever, closing included.
//
// Starting the pool's threads while memory is plentiful and never letting
// them end means the pool never has to start one later: every part then runs
// on a thread that exists.

namespace LM::win {

// The most drawing threads kept: a bound on the stacks' address space.
constexpr int kMaxDrawingThreads = 8;

// Starts Qt's pool threads (the ideal count, at most kMaxDrawingThreads, with
// 1 MiB stacks) and keeps them for the process's life. Under an address-space
// limit, the caller caps malloc's arenas first: each new thread that
// allocates would otherwise reserve 64 MiB of its own. False (and the pool left as Qt runs it)
// when not all of them could be started now; each call tries again. Safe to
// call again; cheap once the threads run.
bool KeepDrawingThreadsReady();

}  // namespace LM::win
