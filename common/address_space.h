#pragma once
// What the process may still map: its address-space limit (RLIMIT_AS) less
// what it has mapped now. Under such a limit a large allocation fails even
// with free memory on the machine, and some libraries do not survive a failed
// allocation of their own; their callers ask here first.

#include <cstdint>
#include <optional>
#include <string_view>

namespace LM {

// Bytes mapped now (VmSize of /proc/self/status); nullopt when unreadable.
std::optional<std::uint64_t> MappedBytes();

// Bytes the process can still map; nullopt when no limit is set (or the
// limit or the mapped size cannot be read): then nothing is known.
std::optional<std::uint64_t> MappableBytesLeft();

// Whether `bytes` more can be mapped now; true when nothing is known.
bool CanMap(std::uint64_t bytes);

// Under an address-space limit, caps glibc's malloc arenas at two: each
// thread that allocates would otherwise reserve 64 MiB of address space of
// its own, a share of the limit no picture can use. Nothing without a limit.
void KeepMallocArenasFewUnderLimit();

// The "VmSize:" line of a /proc/<pid>/status text, in bytes.
std::optional<std::uint64_t> ParseVmSize(std::string_view status);

}  // namespace LM
