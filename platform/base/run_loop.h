#pragma once
// One run of the UI thread's event loop (Qt's), until Quit. Runs nest: a
// Quit ends only the run it belongs to. When no QCoreApplication exists yet,
// the first run makes one and keeps it for the life of the process; a
// program that wants a QApplication makes it before its first run.
//
// UI thread only.

#include <memory>

namespace base {

class MessagePumpDispatcher;

class RunLoop {
 public:
  RunLoop();
  explicit RunLoop(MessagePumpDispatcher* dispatcher);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  void Run();
  // Ends this run; when it has not started yet, Run returns at once.
  void Quit();
  bool running() const { return running_; }

  // Whether a run is active on the calling thread.
  static bool IsRunningOnCurrentThread();
  // Ends the innermost run of the calling thread; without one it does nothing.
  static void QuitCurrent();
  // Qt's event-loop level (QThread::loopLevel) inside the calling thread's
  // outermost run, 0 without a run: a level above it means a dialog or menu
  // runs a loop of its own on the stack.
  static int OutermostEventLoopLevel();

 private:
  class Filter;

  MessagePumpDispatcher* dispatcher_;
  RunLoop* outer_ = nullptr;
  void* event_loop_ = nullptr;  // the QEventLoop of the current run
  bool running_ = false;
  bool quit_requested_ = false;
};

}  // namespace base
