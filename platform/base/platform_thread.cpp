/*
 * Starts each thread through ThreadRegistry with the delegate's ThreadMain as its body, and the
 * registry's id serves as the handle. Naming, sleeping, yielding and the thread id go to pthreads,
 * the standard library and gettid.
 */
#include "platform/base/platform_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <thread>

namespace base {

bool PlatformThread::Create(std::size_t, Delegate* delegate, PlatformThreadHandle* handle) {
  // The handle is cleared first, so any failure, including a null delegate, leaves it null.
  if (handle) *handle = {};
  if (!delegate) return false;
  ThreadRegistry::Id id = ThreadRegistry::Start({}, [delegate] { delegate->ThreadMain(); });
  if (handle) handle->id = id;
  return id != 0;
}

bool PlatformThread::CreateNonJoinable(std::size_t stack_size, Delegate* delegate) {
  return Create(stack_size, delegate, nullptr);
}

void PlatformThread::Join(PlatformThreadHandle handle) { ThreadRegistry::Join(handle.id); }

void PlatformThread::SetName(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void PlatformThread::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void PlatformThread::YieldCurrentThread() { std::this_thread::yield(); }

PlatformThreadId PlatformThread::CurrentId() { return ::gettid(); }

}  // namespace base
