#include "network/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "network/thread.h"
#include "platform/base/thread_registry.h"

namespace {

using network::Thread;
using network::ThreadPool;

// Waits (generously) until `done` holds; false when it never does.
template <typename Pred>
bool WaitFor(Pred done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// Must stay the first test of this program: names count every Thread made.
TEST(NetworkThread, UnnamedThreadsAreNumberedFromOne) {
  Thread first([] {}, "");
  Thread second([] {}, "");
  Thread named([] {}, "Worker");
  EXPECT_EQ(first.name(), "Thread1");
  EXPECT_EQ(second.name(), "Thread2");
  EXPECT_EQ(named.name(), "Worker");
}

TEST(NetworkThread, DroppedWithoutJoinKeepsRunningAndIsJoinedAtExit) {
  std::atomic<bool> release{false};
  std::atomic<bool> ran{false};
  base::ThreadRegistry::Id id = 0;
  {
    Thread thread(
        [&] {
          while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          ran = true;
        },
        "", [&] { release = true; });
    ASSERT_TRUE(thread.start());
    id = thread.id();
  }
  // Still registered (not detached): the exit path would ask it to stop
  // and wait for it, as this does.
  EXPECT_GE(base::ThreadRegistry::Count(), 1u);
  base::ThreadRegistry::StopAndJoinAll();
  EXPECT_TRUE(ran);
  base::ThreadRegistry::Join(id);
}

TEST(NetworkThreadPool, RunsQueuedTasksInQueueOrder) {
  ThreadPool pool("order");
  ASSERT_TRUE(pool.start());
  // Three workers are held, so the fourth takes every later task alone and
  // the order it sees is the queue's.
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  bool release = false;
  for (int i = 0; i < ThreadPool::kThreadCount - 1; ++i) {
    pool.enqueue([&] {
      std::unique_lock lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return holding == 3; }));
  }
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) {
    pool.enqueue([&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
      changed.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() == 20; }));
    release = true;
    changed.notify_all();
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
  pool.stop();
}

TEST(NetworkThreadPool, StopWakesIdleWorkersJoinsThemAndDropsTheQueue) {
  const size_t before = base::ThreadRegistry::Count();
  std::atomic<int> ran{0};
  {
    ThreadPool pool("stop");
    ASSERT_TRUE(pool.start());
    EXPECT_EQ(base::ThreadRegistry::Count(), before + 4);
    pool.stop();
    EXPECT_EQ(base::ThreadRegistry::Count(), before);
    EXPECT_FALSE(pool.running());
    // After stop there are no workers: a task runs in place, as documented.
    pool.enqueue([&] { ++ran; });
    EXPECT_EQ(ran, 1);
  }
  EXPECT_EQ(base::ThreadRegistry::Count(), before);
}

TEST(NetworkThreadPool, ThrowingTaskIsLoggedAndTheWorkersCarryOn) {
  ThreadPool pool("throwing");
  ASSERT_TRUE(pool.start());
  std::atomic<int> ran{0};
  for (int i = 0; i < 8; ++i) pool.enqueue([] { throw std::runtime_error("task failed"); });
  pool.enqueue([] { throw 7; });
  for (int i = 0; i < 8; ++i) pool.enqueue([&] { ++ran; });
  EXPECT_TRUE(WaitFor([&] { return ran == 8; }));
  pool.stop();
}

TEST(NetworkThreadPool, WithoutWorkersTasksRunOnTheCaller) {
  ThreadPool pool("idle");
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  pool.enqueue([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, caller);
  EXPECT_THROW(pool.enqueue(ThreadPool::Task()), std::bad_function_call);
}

}  // namespace
