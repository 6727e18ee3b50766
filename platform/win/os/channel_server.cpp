#include "platform/win/os/channel_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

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

using Clock = std::chrono::steady_clock;

Deadline After(DWORD ms) { return Clock::now() + std::chrono::milliseconds(ms); }

constexpr ChannelTrouble kFirstRefusal = ChannelTrouble::kRefusedMalformed;

bool IsRefusal(ChannelTrouble trouble) {
  return static_cast<int>(trouble) >= static_cast<int>(kFirstRefusal);
}

void WriteTroubleToStderr(ChannelTrouble trouble, int error) {
  if (IsRefusal(trouble)) {
    std::fprintf(stderr, "instance channel refused %d record(s) (kind %d)\n", error,
                 static_cast<int>(trouble));
    return;
  }
  const char* what = trouble == ChannelTrouble::kAcceptFailing   ? "cannot take connections"
                     : trouble == ChannelTrouble::kAcceptRecovered ? "takes connections again"
                                                                   : "stopped serving";
  std::fprintf(stderr, "instance channel %s%s%s\n", what, error ? ": " : "",
               error ? std::strerror(error) : "");
}

// Errors that say nothing about the listening socket: a sender that gave up
// before it was taken, or nothing left to take.
bool IsPassingAcceptError(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED ||
         error == EPROTO || error == EPERM;
}

}  // namespace

// One sender: its message is read in two steps (header, then payload), then
// the reply is written; the deadline covers the step in progress.
struct CChannelServer::Connection {
  int fd = -1;
  Deadline deadline;
  BYTE header[kChannelHeaderSize] = {};
  size_t have = 0;  // bytes of the header, then of the payload, then of the reply
  std::optional<ChannelMessage> message;
  bool answering = false;
  std::vector<BYTE> reply;

  // Part of a record came, not all of it.
  bool Partial() const { return !answering && (have > 0 || message.has_value()); }
};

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
  const bool bound = listen_fd_ >= 0 && stop_fd_ >= 0 &&
                     bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  struct stat st {};
  if (!bound || lstat(socket_path.c_str(), &st) != 0 || chmod(socket_path.c_str(), 0600) != 0 ||
      listen(listen_fd_, kBacklog) != 0) {
    rc = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
    if (bound) {
      socket_path_ = socket_path;
      socket_device_ = st.st_dev;
      socket_inode_ = st.st_ino;
    }
    Close();
    return rc;
  }
  socket_path_ = socket_path;
  socket_device_ = st.st_dev;
  socket_inode_ = st.st_ino;
  handler_ = std::move(handler);
  read_timeout_ms_ = read_timeout_ms;
  published_ = true;
  try {
    thread_ = std::thread(&CChannelServer::Serve, this);
  } catch (const std::system_error&) {
    Close();
    return ERROR_GEN_FAILURE;
  }
  return ERROR_SUCCESS;
}

void CChannelServer::Close() {
  published_ = false;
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
  // Removed while we still hold the publisher lock; and only the file we
  // bound: the lock file may have been cleaned away and another publisher
  // may be serving under the name by now.
  if (publisher_lock_.is_open()) RemoveOwnSocket();
  socket_path_.clear();
  publisher_lock_.Close();
  handler_ = nullptr;
}

void CChannelServer::Report(ChannelTrouble trouble, int error) {
  try {
    if (trouble_sink_) {
      trouble_sink_(trouble, error);
    } else {
      WriteTroubleToStderr(trouble, error);
    }
  } catch (...) {
    // Reporting must not end the channel.
  }
}

void CChannelServer::Refuse(ChannelTrouble reason) {
  ++untold_[static_cast<size_t>(reason) - static_cast<size_t>(kFirstRefusal)];
  TellRefusals(false);
}

void CChannelServer::TellRefusals(bool now_or_never) {
  const Deadline now = Clock::now();
  if (!now_or_never && now < next_refusal_report_) return;
  bool told = false;
  for (size_t i = 0; i < untold_.size(); ++i) {
    if (untold_[i] == 0) continue;
    const unsigned count = std::exchange(untold_[i], 0u);
    Report(static_cast<ChannelTrouble>(static_cast<size_t>(kFirstRefusal) + i),
           static_cast<int>(std::min<unsigned>(count, 0x7FFFFFFF)));
    told = true;
  }
  if (told) next_refusal_report_ = now + std::chrono::milliseconds(kRefusalReportMs);
}

void CChannelServer::RemoveOwnSocket() {
  if (socket_path_.empty()) return;
  struct stat st {};
  if (lstat(socket_path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
      st.st_dev == socket_device_ && st.st_ino == socket_inode_) {
    unlink(socket_path_.c_str());
  }
}

void CChannelServer::Unpublish(int error) {
  published_ = false;
  // Senders see "not running" at once instead of waiting on a socket nobody
  // serves, and the next start may publish the name itself.
  RemoveOwnSocket();
  publisher_lock_.Close();
  Report(ChannelTrouble::kStopped, error);
}

void CChannelServer::Serve() {
  std::vector<Connection> connections;
  std::vector<pollfd> fds;
  bool accept_failing = false;
  Deadline accept_again{};

  const auto drop = [&](size_t i) {
    if (connections[i].Partial()) Refuse(ChannelTrouble::kRefusedIncomplete);
    close(connections[i].fd);
    connections[i] = std::move(connections.back());
    connections.pop_back();
  };

  for (;;) {
    const Deadline now = Clock::now();
    const bool accepting = !accept_failing || now >= accept_again;
    Deadline wake = Deadline::max();
    if (!accepting) wake = accept_again;
    fds.clear();
    fds.push_back({stop_fd_, POLLIN, 0});
    fds.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});
    for (const Connection& c : connections) {
      fds.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
      wake = std::min(wake, c.deadline);
    }
    // Refusals counted since the last report are told when its time comes.
    for (unsigned count : untold_) {
      if (count != 0) wake = std::min(wake, next_refusal_report_);
    }
    int timeout = -1;
    if (wake != Deadline::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      for (const Connection& c : connections) close(c.fd);
      TellRefusals(true);
      Unpublish(error);
      return;
    }
    if (fds[0].revents & POLLIN) break;
    TellRefusals(false);

    // Connections first, by position: taking new ones below reorders nothing
    // already polled, and dropping one moves the last into its place.
    for (size_t i = connections.size(); i-- > 0;) {
      const pollfd& p = fds[i + 2];
      if (p.revents == 0) continue;
      if (!Advance(&connections[i])) drop(i);
    }
    const Deadline after = Clock::now();
    for (size_t i = connections.size(); i-- > 0;) {
      if (connections[i].deadline <= after) drop(i);
    }

    if (!accepting || !(fds[1].revents & POLLIN)) continue;
    for (;;) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        const int error = errno;
        if (IsPassingAcceptError(error)) break;
        // Out of descriptors or memory: the pending sender stays pending, and
        // retrying at once would only spin.
        if (!accept_failing) Report(ChannelTrouble::kAcceptFailing, error);
        accept_failing = true;
        accept_again = After(kAcceptRetryMs);
        break;
      }
      if (accept_failing) {
        accept_failing = false;
        Report(ChannelTrouble::kAcceptRecovered, 0);
      }
      if (!PeerIsSameUser(fd)) {
        ++refused_;
        Refuse(ChannelTrouble::kRefusedStranger);
        close(fd);
        continue;
      }
      if (connections.size() >= kMaxConnections) {
        const auto idlest = std::min_element(
            connections.begin(), connections.end(),
            [](const Connection& a, const Connection& b) { return a.deadline < b.deadline; });
        drop(static_cast<size_t>(idlest - connections.begin()));
      }
      Connection c;
      c.fd = fd;
      c.deadline = After(read_timeout_ms_);
      connections.push_back(std::move(c));
    }
  }
  for (const Connection& c : connections) close(c.fd);
  TellRefusals(true);
}

bool CChannelServer::Advance(Connection* c) {
  if (c->answering) {
    // An empty reply (a message handed back) ends here, unanswered.
    while (c->have < c->reply.size()) {
      const ssize_t n =
          send(c->fd, c->reply.data() + c->have, c->reply.size() - c->have, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      c->have += static_cast<size_t>(n);
    }
    return false;
  }
  for (;;) {
    BYTE* into = c->header;
    size_t want = kChannelHeaderSize;
    if (c->message) {
      into = c->message->payload.data();
      want = c->message->payload.size();
    }
    if (c->have == want) {
      if (!c->message) {
        size_t payload_size = 0;
        c->message = DecodeChannelHeader(c->header, &payload_size);
        c->have = 0;
        if (c->message) {
          c->message->payload.resize(payload_size);
          continue;
        }
      }
      Answer(c);
      return Advance(c);
    }
    const ssize_t n = recv(c->fd, into + c->have, want - c->have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Closed or failed before the whole message came: nobody to answer.
    if (n <= 0) return false;
    c->have += static_cast<size_t>(n);
  }
}

void CChannelServer::Answer(Connection* c) {
  if (!c->message || !IsAcceptedChannelMessage(*c->message)) {
    ++refused_;
    Refuse(c->message ? ChannelTrouble::kRefusedUnaccepted : ChannelTrouble::kRefusedMalformed);
    c->reply = EncodeChannelReply(ChannelStatus::kRefused, 0);
  } else {
    std::optional<LRESULT> result = 0;
    try {
      result = handler_(*c->message);
    } catch (...) {
      // A throwing handler answers 0; the channel keeps serving.
    }
    // Handed back: no reply, so the connection closes once answered.
    if (result) c->reply = EncodeChannelReply(ChannelStatus::kHandled, *result);
  }
  c->answering = true;
  c->have = 0;
  c->deadline = After(read_timeout_ms_);
}

}  // namespace LM::win
