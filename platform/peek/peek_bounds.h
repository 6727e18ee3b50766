#pragma once
// The thumbnailer's own bounds: whatever file it is given, it answers with a
// preview or a refusal within a time and within an address space, set on
// its own process before any picture is read. The file manager that runs it
// waits for it and would otherwise wait for a reader working through
// gigabytes, or lose its memory to one.

#include <cstdint>
#include <optional>

namespace LM {

// Preview or refusal within this time from the start of the process...
inline constexpr int kPeekWallMilliseconds = 2000;
// ...and this address space (the program with Qt's libraries mapped takes
// part of it; the rest is the picture's).
inline constexpr std::uint64_t kPeekAddressSpaceBytes = std::uint64_t{256} << 20;

// Caps the address space (RLIMIT_AS, never raising a lower limit), keeps
// malloc to one arena, and arms a timer that ends the process with exit
// code 1 once `wallMilliseconds` have passed since it started. False when a
// bound could not be set.
bool BoundPeekProcess(std::uint64_t addressSpaceBytes, int wallMilliseconds);

// The time bound of thumbnails made inside another program, which must not
// be ended by a signal (a fuzz target that stands for this one): from now,
// `wallMilliseconds` that the readers weigh their pace against, as they
// weigh the timer's.
void StartPeekDeadline(int wallMilliseconds);

// Milliseconds left before the timer ends the process, or before the
// deadline; none when neither is set (the thumbnail made inside another
// program, as a test does).
std::optional<long> PeekMillisecondsLeft();

// Stops the timer and clears the deadline: what is left (writing a preview
// already made) must not be cut short half way.
void DisarmPeekTimer();

}  // namespace LM
