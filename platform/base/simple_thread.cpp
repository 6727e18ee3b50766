/*
 * Runs itself as the PlatformThread delegate: it names the new thread with its prefix and system
 * id, then calls Run. Start and Join act at most once, keyed on the handle id and joined_.
 */
#include "platform/base/simple_thread.h"

#include "platform/base/logging.h"

namespace base {

SimpleThread::SimpleThread(const std::string& name_prefix) : name_prefix_(name_prefix) {}

SimpleThread::~SimpleThread() {
  if (HasBeenStarted() && !joined_) {
    LOG(ERROR) << "SimpleThread " << name_prefix_ << " destroyed without Join";
    Join();
  }
}

bool SimpleThread::Start() {
  if (HasBeenStarted()) return false;
  return PlatformThread::Create(0, this, &handle_);
}

void SimpleThread::Join() {
  if (!HasBeenStarted() || joined_) return;
  PlatformThread::Join(handle_);
  joined_ = true;
}

void SimpleThread::ThreadMain() {
  tid_ = PlatformThread::CurrentId();
  PlatformThread::SetName(name_prefix_ + "/" + std::to_string(tid_.load()));
  Run();
}

}  // namespace base
