#pragma once
// The receiving end of the instance channel: a program publishes itself under
// a name (its main window, its settings dialog) and answers the messages other
// processes of the same user send to that name. This is what a window handle
// published to other processes, and WM_COPYDATA or SendMessage to it, become.
//
// One Unix-domain socket per name in the runtime folder. The publisher holds
// a lock beside it for as long as it publishes, so a socket file whose lock is
// free belongs to a dead publisher and is replaced. The channel's own thread
// (which Close stops and joins) serves every connection at once, each with
// its own deadline, so senders that connect and say nothing are dropped
// after the bound without holding up anyone else; handlers run one at a
// time on that thread.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "platform/win/os/channel_message.h"
#include "platform/win/os/file_lock.h"
#include "platform/win/win_types.h"

namespace LM::win {

// Runs on the channel's thread for every accepted message; its result is the
// sender's LRESULT. It must answer within the senders' bound. No result hands
// the message back unhandled: the connection is closed without an answer,
// which the sender reads as a publisher that went away (a publisher that is
// ending says so, rather than keep the sender waiting on it).
using ChannelHandler = std::function<std::optional<LRESULT>(const ChannelMessage&)>;

// Trouble the channel's thread meets and cannot report to a caller.
enum class ChannelTrouble {
  kAcceptFailing,    // no connection can be taken (errno given); retried after a pause
  kAcceptRecovered,  // connections are taken again
  kStopped,          // serving failed (errno given): the name is no longer published
  // Records refused, told at most once per kRefusalReportMs with the number
  // refused since the last report (given in place of an errno):
  kRefusedMalformed,   // a header that is not ours or announces too much
  kRefusedUnaccepted,  // a well-formed message of a kind or shape not accepted
  kRefusedStranger,    // a connection from another user
  kRefusedIncomplete,  // a record cut short: the sender hung up or ran out of time
};
// Runs on the channel's thread. The default writes one line to stderr.
using ChannelTroubleSink = std::function<void(ChannelTrouble, int error)>;

class CChannelServer {
 public:
  // How long a connected sender may take to deliver its message.
  static constexpr DWORD kDefaultReadTimeoutMs = 2000;
  // Connections waiting to be taken; every sender is taken at once anyway.
  static constexpr int kBacklog = 128;
  // Connections served at once. A new one beyond it drops the one that has
  // been idle longest.
  static constexpr size_t kMaxConnections = 512;
  // The pause before taking connections again after the process ran out of
  // descriptors or memory.
  static constexpr DWORD kAcceptRetryMs = 100;
  // Refused records are told at once, then counted and told at most once
  // in this time: a flood of bad records costs a line now and then.
  static constexpr DWORD kRefusalReportMs = 10000;

  CChannelServer() = default;
  ~CChannelServer();
  CChannelServer(const CChannelServer&) = delete;
  CChannelServer& operator=(const CChannelServer&) = delete;

  // ERROR_SUCCESS; ERROR_ALREADY_EXISTS when a live process publishes the
  // name; ERROR_INVALID_NAME, ERROR_ACCESS_DENIED or ERROR_GEN_FAILURE.
  DWORD Publish(std::wstring_view name, ChannelHandler handler,
                DWORD read_timeout_ms = kDefaultReadTimeoutMs);
  // Stops serving, joins the thread and removes the socket file when it is
  // still the one this publisher bound (a file another publisher put under
  // the name meanwhile stays).
  void Close();
  // Where the channel's thread reports trouble; set before Publish.
  void set_trouble_sink(ChannelTroubleSink sink) { trouble_sink_ = std::move(sink); }

  // False once serving failed, even before Close.
  bool is_published() const { return published_.load(); }
  // Messages refused so far (bad frame, bad kind, other user).
  unsigned refused_count() const { return refused_.load(); }

 private:
  struct Connection;

  void Serve();
  // False when the connection is finished with (answered, refused or gone).
  bool Advance(Connection* connection);
  void Answer(Connection* connection);
  // Serving failed: stop being reachable under the name at once.
  void Unpublish(int error);
  // Removes the socket file when it is the one bound here.
  void RemoveOwnSocket();
  void Report(ChannelTrouble trouble, int error);
  // Counts a refused record and tells what is due.
  void Refuse(ChannelTrouble reason);
  // Tells the refusals counted since the last report, when their time has
  // come or `now_or_never` (the thread ends).
  void TellRefusals(bool now_or_never);

  ChannelHandler handler_;
  ChannelTroubleSink trouble_sink_;
  DWORD read_timeout_ms_ = kDefaultReadTimeoutMs;
  CFileLock publisher_lock_;
  std::string socket_path_;
  // The socket file as bound: only this file is ever removed.
  dev_t socket_device_ = 0;
  ino_t socket_inode_ = 0;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
  std::atomic<bool> published_{false};
  std::atomic<unsigned> refused_{0};
  // Refusals not told yet, by kind (kRefusedMalformed first), and when the
  // next report may be made. The channel's thread only.
  std::array<unsigned, 4> untold_{};
  std::chrono::steady_clock::time_point next_refusal_report_{};
};

}  // namespace LM::win
