#pragma once
// The library's lock. Like the Windows section it stands in for, the owning
// thread may enter again; every Enter needs its Leave.

#include <memory>
#include <mutex>

namespace LM {

class CCriticalSection {
 public:
  CCriticalSection();
  ~CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter();
  void Leave();
  bool TryEnter();

 private:
  std::unique_ptr<std::recursive_mutex> section_;
};

}  // namespace LM
