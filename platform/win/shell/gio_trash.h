#pragma once
// The desktop's trash through GIO (the freedesktop.org trash folders).

#include "platform/win/shell/trash.h"

namespace LM::win::shell {

class GioTrash : public ITrash {
 public:
  // Any thread.
  TrashResult MoveToTrash(const std::string& nativePath) override;
};

// The process's one desktop trash.
ITrash& SystemTrash();

}  // namespace LM::win::shell
