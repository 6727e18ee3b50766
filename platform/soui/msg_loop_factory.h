#pragma once
// Makes the message loops the application runs; the system installs its own
// factory to run its base library's loop.

#include "platform/soui/obj_ref.h"
#include "platform/soui/s_message_loop.h"

namespace SOUI {

class IMsgLoopFactory : public IObjRef {
 public:
  virtual SMessageLoop* CreateMsgLoop() = 0;
  virtual void DestroyMsgLoop(SMessageLoop* loop) = 0;
};

}  // namespace SOUI
