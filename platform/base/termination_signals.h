#pragma once
// The signals that end a session's programs (SIGTERM at logout and
// shutdown, SIGHUP when the terminal or session goes, SIGINT from Ctrl+C),
// turned into a call on the UI thread instead of the process's sudden end.
// The signal handler only writes the signal's number into a pipe; the
// pipe's reader runs on the thread that made this object, inside whichever
// Qt event loop runs there (a dialog's too).
//
// One object at a time per process. A signal the process ignored when the
// object was made (nohup ignores SIGHUP) stays ignored. The previous
// handlers come back when the object goes. UI thread only.

#include <functional>

class QSocketNotifier;

namespace base {

class TerminationSignals {
 public:
  using Handler = std::function<void(int signal)>;

  explicit TerminationSignals(Handler handler);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when nothing could be set up (no pipe, another object holds the
  // signals): the signals then act as they did before.
  bool installed() const { return installed_; }

  // "SIGTERM", "SIGHUP", "SIGINT"; "another signal" for any other.
  static const char* Name(int signal);

 private:
  void ReadPending();

  Handler handler_;
  int read_fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};

}  // namespace base
