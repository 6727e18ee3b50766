/*
 * Checks base::Thread, PlatformThread, SimpleThread and the ThreadRegistry that tracks them. The
 * Thread tests cover start and restart, ordered execution on the worker, draining on Stop,
 * throwing tasks, and Stop called from a task on the thread's own worker. The registry tests check
 * that StopAndJoinAll waits for every kind of thread, including one started during the shutdown.
 * They also check that joins return at once for the caller's own id or an unknown id, and that
 * finished threads are reaped. Gate holds bodies back until the test opens it.
 */
#include "platform/base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/base/platform_thread.h"
#include "platform/base/simple_thread.h"
#include "platform/base/thread_registry.h"

namespace {

using base::ThreadRegistry;

// A latch the test opens to let blocked bodies go on.
class Gate {
 public:
  // The flag is set under the lock before notifying, so no waiter can miss the opening, and a Wait
  // after Open returns at once.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(ThreadTest, RunsTasksInOrderOnItsOwnThreadAndDrainsOnStop) {
  base::Thread thread("AsynchDownDisplayIcon");
  EXPECT_FALSE(thread.PostTask([] {}));  // not started
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());

  Gate gate;
  std::vector<int> order;
  std::atomic<int> on_caller{0};
  const auto caller = std::this_thread::get_id();
  // The first task blocks on the gate, so all 50 posts are queued before any of them runs.
  thread.PostTask(FROM_HERE, [&] { gate.Wait(); });
  for (int i = 0; i < 50; ++i) {
    thread.PostTask(FROM_HERE, [&, i] {
      if (std::this_thread::get_id() == caller) ++on_caller;
      order.push_back(i);
    });
  }
  // Opening from another thread lets Stop begin while the worker is still blocked, so Stop has to
  // drain a full queue.
  std::thread opener([&] { gate.Open(); });
  thread.Stop();  // waits for the 50 queued tasks
  opener.join();

  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(on_caller, 0);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.PostTask([] {}));
  thread.Stop();  // idempotent

  ASSERT_TRUE(thread.Start());  // a stopped thread starts again
  std::atomic<bool> ran{false};
  thread.PostTask([&] { ran = true; });
  thread.Stop();
  EXPECT_TRUE(ran);
}

TEST(ThreadTest, TaskRunnerRefusesAfterTheThreadIsGone) {
  std::shared_ptr<base::TaskRunner> runner;
  {
    base::Thread thread("postThread");
    ASSERT_TRUE(thread.Start());
    runner = thread.task_runner();
  }
  // The runner handle outlives the Thread, but posts to it are refused, and the FAIL would report
  // a task that ran anyway.
  EXPECT_FALSE(runner->PostTask([] { FAIL() << "ran after the thread was destroyed"; }));
}

TEST(ThreadTest, ThrowingTaskDoesNotEndTheLoop) {
  base::Thread thread("throws");
  ASSERT_TRUE(thread.Start());
  std::atomic<bool> after{false};
  // The test expects the loop to survive the throw and run the next task.
  thread.PostTask([] { throw std::runtime_error("boom"); });
  thread.PostTask([&] { after = true; });
  thread.Stop();
  EXPECT_TRUE(after);
}

TEST(ThreadTest, StopFromItsOwnTaskDoesNotDeadlock) {
  auto thread = std::make_unique<base::Thread>("self");
  ASSERT_TRUE(thread->Start());
  base::Thread* raw = thread.get();
  // Stop on the worker cannot join and keeps the entry, so the later reset stops and joins from
  // the test thread, and a count of 0 shows that the entry is gone.
  raw->PostTask([raw] { raw->Stop(); });
  thread.reset();  // joins from here
  EXPECT_EQ(ThreadRegistry::Count(), 0u);
}

class BlockingRunner : public base::PlatformThread::Delegate {
 public:
  explicit BlockingRunner(Gate* gate) : gate_(gate) {}
  void ThreadMain() override {
    base::PlatformThread::SetName("AssistRunner");
    gate_->Wait();
    done = true;
  }
  std::atomic<bool> done{false};

 private:
  Gate* gate_;
};

class DumpThread : public base::SimpleThread {
 public:
  DumpThread() : base::SimpleThread("dump") {}
  ~DumpThread() override { Join(); }
  void Run() override { ran = tid() != 0; }
  std::atomic<bool> ran{false};
};

TEST(ThreadRegistryTest, StopAndJoinAllWaitsForEveryKindOfThread) {
  Gate gate;
  BlockingRunner unjoined(&gate);  // its handle is not kept, as the daily job does
  // No handle is kept, so only the registry can wait for this thread, and it ends once the gate
  // opens.
  ASSERT_TRUE(base::PlatformThread::CreateNonJoinable(0, &unjoined));
  base::Thread looper("looper");
  ASSERT_TRUE(looper.Start());
  std::atomic<int> loop_tasks{0};
  for (int i = 0; i < 10; ++i) looper.PostTask([&] { ++loop_tasks; });
  DumpThread dump;
  ASSERT_TRUE(dump.Start());
  EXPECT_GE(ThreadRegistry::Count(), 2u);

  // A thread that starts another while everything is being stopped.
  std::atomic<bool> late_ran{false};
  looper.PostTask([&] {
    // This thread is started from a looper task that may run while StopAndJoinAll is already under
    // way.
    ThreadRegistry::Start("late", [&] {
      gate.Wait();
      late_ran = true;
    });
  });

  std::thread opener([&] {
    // The 20 ms delay lets StopAndJoinAll begin while two bodies still wait on the gate, so it
    // must wait for them rather than find them finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  ThreadRegistry::StopAndJoinAll();
  opener.join();

  EXPECT_EQ(ThreadRegistry::Count(), 0u);
  EXPECT_TRUE(unjoined.done);
  EXPECT_EQ(loop_tasks, 10);
  EXPECT_TRUE(dump.ran);
  EXPECT_TRUE(late_ran);
  EXPECT_FALSE(looper.IsRunning());
  dump.Join();  // already joined by the registry: returns at once
  EXPECT_TRUE(dump.HasBeenJoined());
}

TEST(ThreadRegistryTest, JoinableHandleAndSelfJoin) {
  std::atomic<bool> self_join_returned{false};
  ThreadRegistry::Id id = 0;
  std::mutex mutex;
  std::unique_lock lock(mutex);
  id = ThreadRegistry::Start("selfjoin", [&] {
    std::lock_guard inner(mutex);  // waits until `id` is stored
    // A join on the caller's own id must return rather than deadlock.
    ThreadRegistry::Join(id);
    self_join_returned = true;
  });
  ASSERT_NE(id, 0u);
  lock.unlock();
  // The outside join waits for the body, which has already joined itself and set the flag.
  ThreadRegistry::Join(id);
  EXPECT_TRUE(self_join_returned);
  ThreadRegistry::Join(id);  // unknown now: returns at once
  // An empty body is refused with id 0, the value this test treats as a failed start.
  EXPECT_EQ(ThreadRegistry::Start("empty", {}), 0u);
}

TEST(ThreadRegistryTest, FinishedThreadsAreReapedWithoutAJoin) {
  for (int i = 0; i < 5; ++i) ThreadRegistry::Start("quick", [] {});
  // Each later start sweeps up the threads that have ended meanwhile.
  for (int attempt = 0; attempt < 1000 && ThreadRegistry::Count() > 0; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Each probe is joined at once, so only the quick threads are left to be reaped, and the loop
    // gives up after 1000 tries of at least 5 ms each.
    ThreadRegistry::Join(ThreadRegistry::Start("probe", [] {}));
  }
  EXPECT_EQ(ThreadRegistry::Count(), 0u);
}

}  // namespace
