#pragma once
// The toolkit's message loop running on the base library's UI loop, so that
// window messages, toolkit timers and tasks posted to the UI loop are all
// served by one loop on the UI thread. Input events still pass the toolkit's
// message filters (accelerators) first.

#include "platform/base/message_pump_dispatcher.h"
#include "platform/soui/s_message_loop.h"

namespace base {
class MessageLoopForUI;
}

namespace LM {

class MessageLoop : public SOUI::SMessageLoop, public base::MessagePumpDispatcher {
 public:
  explicit MessageLoop(base::MessageLoopForUI* base_loop);

  // Runs the base loop with this object as its dispatcher; 0 once it ends.
  int Run() override;
  // About the calling thread's base loop, as Quit is.
  BOOL IsRunning() const override;
  // Ends the calling thread's innermost base run; the code is not kept.
  void Quit(int exit_code = 0) override;

  // Offers input to the toolkit's filters; never ends the run.
  bool Dispatch(base::NativeEvent& event) override;

  base::MessageLoopForUI* base_loop() const { return base_loop_; }

 private:
  base::MessageLoopForUI* base_loop_;
};

}  // namespace LM
