/*
 * Sends one framed message over a Unix stream socket to the process publishing a channel name, and
 * waits for its reply, all under one deadline. SendChannelMessage checks and encodes the message.
 * SendChannelBytes connects through Connect, checks the peer is the same user, writes the frame
 * and reads the fixed-size reply. FromIo maps I/O outcomes to SendResult. Every socket is
 * non-blocking and is closed by ScopedFd on each return.
 */
#include "platform/win/os/channel_client.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/os/socket_io.h"

namespace LM::win {
namespace {

// Owns one descriptor and closes it on destruction, with a negative value meaning none. Copying is
// deleted so only one owner can close it.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Connects, retrying while the publisher's backlog is full.
SendResult Connect(int fd, const std::string& path, Deadline deadline) {
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // Copies the path with its terminating null into the socket address.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (;;) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return SendResult::kDelivered;
    }
    if (errno == EINTR) continue;
    // No socket file, no listener, or a non-directory in the path all mean nobody publishes the
    // name.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) {
      return SendResult::kNotRunning;
    }
    // On a non-blocking Unix socket, EAGAIN means the listener's backlog is full, so only that
    // error is retried. EACCES is a refusal, and any other error counts as not running.
    if (errno != EAGAIN) return errno == EACCES ? SendResult::kRefused : SendResult::kNotRunning;
    // The deadline is checked after each failed attempt, 5 ms apart, so a deadline that has
    // already passed allows exactly one attempt.
    if (std::chrono::steady_clock::now() >= deadline) return SendResult::kTimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

SendResult FromIo(IoResult io) {
  switch (io) {
    case IoResult::kDone:
      return SendResult::kDelivered;
    case IoResult::kTimedOut:
      return SendResult::kTimedOut;
    default:
      // The publisher went away mid-message.
      return SendResult::kNotRunning;
  }
}

}  // namespace

bool IsChannelPublished(std::wstring_view name) {
  std::string socket_path, lock_path;
  if (!ChannelPaths(name, &socket_path, &lock_path)) return false;
  ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return false;
  // A full backlog also means somebody is listening.
  const SendResult connected =
      Connect(fd.get(), socket_path, std::chrono::steady_clock::now());
  return connected == SendResult::kDelivered || connected == SendResult::kTimedOut;
}

SendResult SendChannelBytes(std::wstring_view name, const void* bytes, size_t size,
                            LRESULT* result, DWORD timeout_ms) {
  // Taken once before connecting, so the connect retries, the write and the read all share the
  // same timeout_ms.
  const Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string socket_path, lock_path;
  if (!ChannelPaths(name, &socket_path, &lock_path)) return SendResult::kNotRunning;
  ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return SendResult::kNotRunning;
  const SendResult connected = Connect(fd.get(), socket_path, deadline);
  if (connected != SendResult::kDelivered) return connected;
  // Checked before any byte is written, so a peer of another user never receives the frame.
  if (!PeerIsSameUser(fd.get())) return SendResult::kRefused;

  IoResult io = WriteFull(fd.get(), bytes, size, deadline);
  if (io != IoResult::kDone) return FromIo(io);
  BYTE reply[kChannelReplySize];
  io = ReadFull(fd.get(), reply, sizeof reply, deadline);
  if (io != IoResult::kDone) return FromIo(io);
  ChannelStatus status = ChannelStatus::kRefused;
  LRESULT value = 0;
  // A reply with a bad magic or an unknown status counts as refused, the same as a kRefused
  // status.
  if (!DecodeChannelReply(reply, &status, &value) || status != ChannelStatus::kHandled) {
    return SendResult::kRefused;
  }
  // `*result` is written only when the message was handled.
  if (result) *result = value;
  return SendResult::kDelivered;
}

SendResult SendChannelMessage(std::wstring_view name, const ChannelMessage& message,
                              LRESULT* result, DWORD timeout_ms) {
  if (!IsAcceptedChannelMessage(message)) return SendResult::kInvalid;
  const std::vector<BYTE> frame = EncodeChannelMessage(message);
  return SendChannelBytes(name, frame.data(), frame.size(), result, timeout_ms);
}

}  // namespace LM::win
