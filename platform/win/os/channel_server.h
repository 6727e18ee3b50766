#pragma once
// The receiving end of the instance channel: a program publishes itself under
// a name (its main window, its settings dialog) and answers the messages other
// processes of the same user send to that name. This is what a window handle
// published to other processes, and WM_COPYDATA or SendMessage to it, become.
//
// One Unix-domain socket per name in the runtime folder. The publisher holds
// a lock beside it for as long as it publishes, so a socket file whose lock is
// free belongs to a dead publisher and is replaced. Messages are served one
// at a time on the channel's own thread, which Close stops and joins.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/win/os/channel_message.h"
#include "platform/win/os/file_lock.h"
#include "platform/win/win_types.h"

namespace LM::win {

// Runs on the channel's thread for every accepted message; its result is the
// sender's LRESULT. It must answer within the senders' bound.
using ChannelHandler = std::function<LRESULT(const ChannelMessage&)>;

class CChannelServer {
 public:
  // How long a connected sender may take to deliver its message.
  static constexpr DWORD kDefaultReadTimeoutMs = 2000;

  CChannelServer() = default;
  ~CChannelServer();
  CChannelServer(const CChannelServer&) = delete;
  CChannelServer& operator=(const CChannelServer&) = delete;

  // ERROR_SUCCESS; ERROR_ALREADY_EXISTS when a live process publishes the
  // name; ERROR_INVALID_NAME, ERROR_ACCESS_DENIED or ERROR_GEN_FAILURE.
  DWORD Publish(std::wstring_view name, ChannelHandler handler,
                DWORD read_timeout_ms = kDefaultReadTimeoutMs);
  // Stops serving, joins the thread and removes the socket file.
  void Close();

  bool is_published() const { return listen_fd_ >= 0; }
  // Messages refused so far (bad frame, bad kind, other user).
  unsigned refused_count() const { return refused_.load(); }

 private:
  void Serve();
  void ServeConnection(int fd);

  ChannelHandler handler_;
  DWORD read_timeout_ms_ = kDefaultReadTimeoutMs;
  CFileLock publisher_lock_;
  std::string socket_path_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
  std::atomic<unsigned> refused_{0};
};

}  // namespace LM::win
