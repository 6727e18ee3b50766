#pragma once
// Whole-buffer reads and writes on a non-blocking socket, bounded by a
// deadline and interruptible by a stop descriptor becoming readable.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace LM::win {

using Deadline = std::chrono::steady_clock::time_point;

enum class IoResult { kDone, kClosed, kTimedOut, kStopped, kFailed };

// `stop_fd` < 0 means nothing can stop the transfer early.
IoResult ReadFull(int fd, void* buffer, size_t bytes, Deadline deadline, int stop_fd = -1);
IoResult WriteFull(int fd, const void* buffer, size_t bytes, Deadline deadline, int stop_fd = -1);

// The socket file and the publisher's lock file of a channel name in the
// runtime folder; false for an empty name or no usable runtime folder.
bool ChannelPaths(std::wstring_view name, std::string* socket_path, std::string* lock_path);

// The uid of the process at the other end of a connected Unix socket.
bool PeerIsSameUser(int fd);

}  // namespace LM::win
