#pragma once
// The thumbnailer's own bounds: whatever file it is given, it answers with a
// preview or a refusal within a time and within an address space, set on
// its own process before any picture is read. The file manager that runs it
// waits for it and would otherwise wait for a reader working through
// gigabytes, or lose its memory to one.
//
// The time is the processor time the work is given, not the clock's: a file
// manager remembers a failed preview and never asks again, so a moment of
// load on the machine must not cost a file its preview for good. The clock
// bounds only a process that is given no time at all (a machine busy far
// past what its cores can serve, a read that never returns), with its own
// refusal.

#include <cstdint>
#include <optional>

namespace LM {

// Preview or refusal within this much processor time from the start of the
// process...
inline constexpr int kPeekCpuMilliseconds = 2000;
// ...and this much time on the clock: the same work on a machine four times
// oversubscribed, and as much again for load that comes in bursts...
inline constexpr int kPeekWallMilliseconds = 16000;
// ...and this address space (the program with Qt's libraries mapped takes
// part of it; the rest is the picture's).
inline constexpr std::uint64_t kPeekAddressSpaceBytes = std::uint64_t{256} << 20;

// What the thumbnailer says when each bound ends it.
inline constexpr char kPeekNoTimeRefusal[] = "Lumopeek: refused: no preview within its time\n";
inline constexpr char kPeekMachineBusyRefusal[] =
    "Lumopeek: refused: the machine is busy: no preview within the time on the clock\n";

// Caps the address space (RLIMIT_AS, never raising a lower limit), keeps
// malloc to one arena, and arms two timers that end the process with exit
// code 1 and their refusal: once it has used `cpuMilliseconds` of processor
// time in all (counted from the start of the process), and once
// `wallMilliseconds` have passed. False when a bound could not be set.
bool BoundPeekProcess(std::uint64_t addressSpaceBytes, int cpuMilliseconds, int wallMilliseconds);

// The time bound of thumbnails made inside another program, which must not
// be ended by a signal (a fuzz target that stands for this one): from now,
// `cpuMilliseconds` of the process's processor time that the readers weigh
// their pace against, as they weigh the timer's.
void StartPeekDeadline(int cpuMilliseconds);

// Processor time in milliseconds left before the timer ends the process,
// or before the deadline; none when neither is set (the thumbnail made
// inside another program, as a test does).
std::optional<long> PeekMillisecondsLeft();

// The processor time this process has used, in nanoseconds: the clock the
// bounds above and the readers' pace are measured on.
std::int64_t PeekCpuNanoseconds();

// Stops the timers and clears the deadline: what is left (writing a preview
// already made) must not be cut short half way.
void DisarmPeekTimer();

}  // namespace LM
