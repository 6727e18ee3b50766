/*
 * Reads and writes whole buffers on non-blocking sockets. Each loop tries recv or send first and
 * only calls WaitFor after EAGAIN or EWOULDBLOCK. WaitFor polls the socket, and the stop
 * descriptor when there is one, for whatever time is left before the shared deadline. A peer that
 * shuts down or resets reads as kClosed, kept apart from kFailed. ChannelPaths places a channel's
 * socket and lock files in RuntimeFolder, sized so the socket path fits sun_path, and
 * PeerIsSameUser compares the connected peer's credentials with the effective uid.
 */
#include "platform/win/os/socket_io.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/os/object_names.h"
#include "platform/win/os/runtime_folder.h"

namespace LM::win {
namespace {

// Waits for `events` on fd; kDone when ready.
IoResult WaitFor(int fd, short events, Deadline deadline, int stop_fd) {
  for (;;) {
    // The time left is worked out again on each pass, so EINTR retries and repeated waits never
    // run past the one deadline; under 1 ms left truncates to 0 and counts as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return IoResult::kTimedOut;
    pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    // Without a stop descriptor the second entry is built but not counted, so poll watches the
    // socket alone.
    const int rc = poll(fds, stop_fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return IoResult::kFailed;
    if (rc == 0) return IoResult::kTimedOut;
    // Stop is checked before the socket's own readiness, so when both are ready at once the
    // transfer stops instead of going on.
    if (stop_fd >= 0 && (fds[1].revents & POLLIN)) return IoResult::kStopped;
    // Error or hang-up flags on the socket also land here; the next recv or send then reports what
    // actually happened.
    return IoResult::kDone;
  }
}

}  // namespace

IoResult ReadFull(int fd, void* buffer, size_t bytes, Deadline deadline, int stop_fd) {
  auto* at = static_cast<char*>(buffer);
  while (bytes > 0) {
    const ssize_t n = recv(fd, at, bytes, 0);
    if (n > 0) {
      at += n;
      bytes -= static_cast<size_t>(n);
      continue;
    }
    // A zero from recv while bytes are still wanted means the peer shut down; whatever part was
    // already read is dropped, and the caller sees kClosed.
    if (n == 0) return IoResult::kClosed;
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) return IoResult::kClosed;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoResult::kFailed;
    const IoResult ready = WaitFor(fd, POLLIN, deadline, stop_fd);
    if (ready != IoResult::kDone) return ready;
  }
  return IoResult::kDone;
}

IoResult WriteFull(int fd, const void* buffer, size_t bytes, Deadline deadline, int stop_fd) {
  const auto* at = static_cast<const char*>(buffer);
  while (bytes > 0) {
    // MSG_NOSIGNAL turns a write to a departed peer into EPIPE here, instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = send(fd, at, bytes, MSG_NOSIGNAL);
    if (n >= 0) {
      at += n;
      bytes -= static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET) return IoResult::kClosed;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoResult::kFailed;
    const IoResult ready = WaitFor(fd, POLLOUT, deadline, stop_fd);
    if (ready != IoResult::kDone) return ready;
  }
  return IoResult::kDone;
}

bool ChannelPaths(std::wstring_view name, std::string* socket_path, std::string* lock_path) {
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return false;
  constexpr size_t kSuffix = 5;  // ".sock"
  // One byte of sun_path is kept for the terminating NUL.
  const size_t room = sizeof(sockaddr_un::sun_path) - 1;
  // A deep runtime folder leaves no room even for a hashed name.
  if (folder.size() + kSuffix + 24 > room) return false;
  // The stem gets what is left after the folder and ".sock". With Linux's 108-byte sun_path and
  // the folder "/run/user/1000/LumoImagebox/" (28 bytes), that is 107 - 28 - 5 = 74.
  const std::string stem = ObjectStem("chan", name, room - folder.size() - kSuffix);
  if (stem.empty()) return false;
  *socket_path = folder + stem + ".sock";
  *lock_path = folder + stem + ".lock";
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred cred {};
  socklen_t size = sizeof cred;
  // The size check makes sure the kernel filled a whole ucred before its uid is trusted for the
  // comparison.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
         cred.uid == geteuid();
}

}  // namespace LM::win
