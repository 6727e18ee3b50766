#include "platform/win/ui/drawing_threads.h"

#include <pthread.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace LM::win {
namespace {

// How long the pool's threads get to start: a thread that has not started
// by then never will.
constexpr int kStartBoundMs = 5000;
// The pool's tasks are Qt's span, scale and conversion loops, whose buffers
// take a few tens of KiB; the default stack (8 MiB) would be address space
// that a limited process could not give a picture.
constexpr int kDrawingThreadStack = 1 << 20;

void* DoNothing(void*) { return nullptr; }

// Whether one thread with the pool's stack can be started now. A thread the
// pool fails to start would hold its task for ever (and the pool's own wait at
// exit with it), so the pool is only asked once a thread of ours started.
bool AThreadStarts(int stackSize) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  if (stackSize > 0) pthread_attr_setstacksize(&attributes, static_cast<size_t>(stackSize));
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, DoNothing, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace

bool KeepDrawingThreadsReady() {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool) return false;
  const int count = std::clamp(QThread::idealThreadCount(), 1, kMaxDrawingThreads);
  if (!AThreadStarts(kDrawingThreadStack)) return false;
  // Only threads started from now on take it; those already running are
  // kept as they are.
  pool->setStackSize(kDrawingThreadStack);
  // Never lets an idle thread end, and never asks for more threads than are
  // started here: the pool then hands every task to a thread already there.
  pool->setExpiryTimeout(-1);
  pool->setMaxThreadCount(count);
  // Each task holds its thread until all have started, so the pool must run
  // `count` threads at once. A thread that failed to start keeps its task;
  // the semaphores outlive this call for it.
  auto started = std::make_shared<QSemaphore>();
  auto proceed = std::make_shared<QSemaphore>();
  for (int i = 0; i < count; ++i) {
    pool->start([started, proceed] {
      started->release();
      proceed->acquire();
    });
  }
  const bool all = started->tryAcquire(count, kStartBoundMs);
  proceed->release(count);
  return all;
}

}  // namespace LM::win
