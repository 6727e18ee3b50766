#include "network/thread.h"

#include <atomic>
#include <utility>

namespace network {
namespace {

std::atomic<int> g_thread_count{0};

}  // namespace

Thread::Thread(Body body, std::string name, Body request_stop)
    : name_(std::move(name)), body_(std::move(body)), request_stop_(std::move(request_stop)) {
  const int number = ++g_thread_count;
  if (name_.empty()) name_ = "Thread" + std::to_string(number);
}

// Not joined here: a thread still running stays registered and the exit path
// joins it, so it never outlives what the process tears down.
Thread::~Thread() = default;

bool Thread::start() {
  if (started_) return false;
  started_ = true;
  id_ = base::ThreadRegistry::Start(name_, body_, request_stop_);
  return id_ != 0;
}

void Thread::join() {
  joined_ = true;
  if (id_ == 0 || id_ == base::ThreadRegistry::CurrentId()) return;
  base::ThreadRegistry::Join(id_);
}

}  // namespace network
