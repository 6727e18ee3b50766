#pragma once
// A named thread of the network layer. It runs through base::ThreadRegistry,
// so a thread that is never joined here is still joined at process exit
// instead of being left detached.

#include <functional>
#include <string>

#include "platform/base/thread_registry.h"

namespace network {

class Thread {
 public:
  using Body = std::function<void()>;

  // An empty name becomes "Thread<n>", n counting every Thread made in the
  // process from 1. `request_stop` (may be empty) asks the body to return;
  // the exit path calls it before joining.
  Thread(Body body, std::string name, Body request_stop = {});
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when no thread could be made or it was started before.
  bool start();
  // Waits for the body to return; at once when not started or on the thread
  // itself (which cannot wait for its own end).
  void join();

  const std::string& name() const { return name_; }
  bool started() const { return started_; }
  bool joined() const { return joined_; }
  base::ThreadRegistry::Id id() const { return id_; }

 private:
  std::string name_;
  Body body_;
  Body request_stop_;
  bool started_ = false;
  bool joined_ = false;
  base::ThreadRegistry::Id id_ = 0;
};

}  // namespace network
