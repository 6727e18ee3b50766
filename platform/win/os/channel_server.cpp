#include "platform/win/os/channel_server.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/os/socket_io.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

Deadline After(DWORD ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

}  // namespace

CChannelServer::~CChannelServer() { Close(); }

DWORD CChannelServer::Publish(std::wstring_view name, ChannelHandler handler,
                              DWORD read_timeout_ms) {
  Close();
  if (!handler) return ERROR_INVALID_PARAMETER;
  std::string socket_path, lock_path;
  if (!ChannelPaths(name, &socket_path, &lock_path)) return ERROR_INVALID_NAME;
  DWORD rc = publisher_lock_.Open(lock_path, LockFileOpen::kCreate);
  if (rc != ERROR_SUCCESS) return rc;
  if (!publisher_lock_.TryLock(LockKind::kExclusive)) {
    publisher_lock_.Close();
    return ERROR_ALREADY_EXISTS;
  }
  // The lock is ours, so any socket file left under the name is stale.
  unlink(socket_path.c_str());

  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  if (listen_fd_ < 0 || stop_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socket_path.c_str(), 0600) != 0 || listen(listen_fd_, 16) != 0) {
    rc = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
    socket_path_ = socket_path;
    Close();
    return rc;
  }
  socket_path_ = socket_path;
  handler_ = std::move(handler);
  read_timeout_ms_ = read_timeout_ms;
  try {
    thread_ = std::thread(&CChannelServer::Serve, this);
  } catch (const std::system_error&) {
    Close();
    return ERROR_GEN_FAILURE;
  }
  return ERROR_SUCCESS;
}

void CChannelServer::Close() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    if (write(stop_fd_, &one, sizeof one) != sizeof one) {
      // An eventfd write only fails on overflow, which means already signalled.
    }
    thread_.join();
  }
  if (listen_fd_ >= 0) close(listen_fd_);
  if (stop_fd_ >= 0) close(stop_fd_);
  listen_fd_ = stop_fd_ = -1;
  // Removed while we still hold the publisher lock, so it is our socket.
  if (!socket_path_.empty() && publisher_lock_.is_open()) unlink(socket_path_.c_str());
  socket_path_.clear();
  publisher_lock_.Close();
  handler_ = nullptr;
}

void CChannelServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    ServeConnection(fd);
    close(fd);
  }
}

void CChannelServer::ServeConnection(int fd) {
  if (!PeerIsSameUser(fd)) {
    ++refused_;
    return;
  }
  const Deadline deadline = After(read_timeout_ms_);
  BYTE header[kChannelHeaderSize];
  if (ReadFull(fd, header, sizeof header, deadline, stop_fd_) != IoResult::kDone) return;
  size_t payload_size = 0;
  std::optional<ChannelMessage> message = DecodeChannelHeader(header, &payload_size);
  if (message) {
    message->payload.resize(payload_size);
    if (payload_size > 0 &&
        ReadFull(fd, message->payload.data(), payload_size, deadline, stop_fd_) != IoResult::kDone) {
      return;
    }
  }
  std::vector<BYTE> reply;
  if (!message || !IsAcceptedChannelMessage(*message)) {
    ++refused_;
    reply = EncodeChannelReply(ChannelStatus::kRefused, 0);
  } else {
    LRESULT result = 0;
    try {
      result = handler_(*message);
    } catch (...) {
      // A throwing handler answers 0; the channel keeps serving.
    }
    reply = EncodeChannelReply(ChannelStatus::kHandled, result);
  }
  WriteFull(fd, reply.data(), reply.size(), After(read_timeout_ms_), stop_fd_);
}

}  // namespace LM::win
