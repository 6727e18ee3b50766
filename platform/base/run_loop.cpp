/*
 * Each Run spins its own QEventLoop and links itself into a per-thread chain of runs through
 * outer_, so Quit, QuitCurrent and the filter know the innermost run. A run with a dispatcher
 * filters the application's events into it while innermost, and a false answer quits the run. The
 * thread's MessageLoopForUI is told when a run starts and ends.
 */
#include "platform/base/run_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include "platform/base/message_loop.h"
#include "platform/base/message_pump_dispatcher.h"

namespace base {
namespace {

thread_local RunLoop* t_innermost = nullptr;
thread_local int t_outermost_level = 0;

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "lumo";
  static char* argv[] = {name, nullptr};
  // Lives as long as the process: Qt objects may outlast any run.
  new QCoreApplication(argc, argv);
}

}  // namespace

// Hands the UI thread's events to the dispatcher of the run that installed
// it, while that run is the innermost one.
class RunLoop::Filter : public QObject {
 public:
  explicit Filter(RunLoop* owner) : owner_(owner) {}

  bool eventFilter(QObject* receiver, QEvent* event) override {
    // Task events are left to Qt, and the filter of an outer run stays silent while an inner run
    // is active.
    if (t_innermost != owner_ || MessageLoopForUI::IsTaskEvent(event)) return false;
    NativeEvent native{receiver, event, false};
    if (!owner_->dispatcher_->Dispatch(native)) owner_->Quit();
    return native.consumed;
  }

 private:
  RunLoop* owner_;
};

RunLoop::RunLoop() : RunLoop(nullptr) {}

RunLoop::RunLoop(MessagePumpDispatcher* dispatcher) : dispatcher_(dispatcher) {}

RunLoop::~RunLoop() = default;

void RunLoop::Run() {
  if (running_) return;
  // A Quit made before Run is spent here, once: this Run returns at once, and the next one
  // proceeds.
  if (quit_requested_) {
    quit_requested_ = false;
    return;
  }
  EnsureApplication();
  QEventLoop loop;
  Filter filter(this);
  if (dispatcher_) QCoreApplication::instance()->installEventFilter(&filter);

  outer_ = t_innermost;
  // Only the outermost run records the level. Outside any Qt loop loopLevel is 0, so 1 is stored,
  // the level exec is about to enter.
  if (!outer_) t_outermost_level = QThread::currentThread()->loopLevel() + 1;
  t_innermost = this;
  event_loop_ = &loop;
  running_ = true;
  MessageLoopForUI* ui_loop = MessageLoopForUI::current();
  if (ui_loop) ui_loop->OnRunStarted();

  loop.exec();

  running_ = false;
  event_loop_ = nullptr;
  t_innermost = outer_;
  if (!outer_) t_outermost_level = 0;
  outer_ = nullptr;
  quit_requested_ = false;
  if (dispatcher_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(&filter);
  // OnRunEnded goes only to the same MessageLoopForUI, and only if it is still current.
  if (ui_loop && MessageLoopForUI::current() == ui_loop) ui_loop->OnRunEnded();
}

void RunLoop::Quit() {
  if (running_) {
    static_cast<QEventLoop*>(event_loop_)->quit();
  } else {
    quit_requested_ = true;
  }
}

bool RunLoop::IsRunningOnCurrentThread() { return t_innermost != nullptr; }

int RunLoop::OutermostEventLoopLevel() { return t_outermost_level; }

void RunLoop::QuitCurrent() {
  if (t_innermost) t_innermost->Quit();
}

}  // namespace base
