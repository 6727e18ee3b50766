#include "app/message_loop.h"

#include "platform/base/message_loop.h"

namespace LM {

MessageLoop::MessageLoop(base::MessageLoopForUI* base_loop) : base_loop_(base_loop) {}

int MessageLoop::Run() {
  base::MessageLoopForUI* loop = base_loop_ ? base_loop_ : base::MessageLoopForUI::current();
  if (!loop) return -1;
  loop->RunWithDispatcher(this);
  return 0;
}

BOOL MessageLoop::IsRunning() const {
  base::MessageLoopForUI* loop = base::MessageLoopForUI::current();
  return loop && loop->is_running();
}

void MessageLoop::Quit(int /*exit_code*/) {
  // Off the UI thread there is no current loop; the bound one queues the quit.
  base::MessageLoopForUI* loop = base::MessageLoopForUI::current();
  if (!loop) loop = base_loop_;
  if (loop) loop->Quit();
}

bool MessageLoop::Dispatch(base::NativeEvent& event) {
  SOUI::MSG msg;
  if (TranslateEvent(event.receiver, event.event, &msg)) {
    event.consumed = PreTranslateMessage(&msg) != FALSE;
  }
  return true;
}

}  // namespace LM
