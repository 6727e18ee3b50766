/*
 * Checks the UI message loop and its nested RunLoop on top of Qt's event queue. Tasks posted from
 * any thread must run once, on the loop's thread, in each poster's order. Posts made after the run
 * ended, or after the loop was destroyed, are refused and dropped, and a runner handle may outlive
 * its loop. A dispatcher given to RunWithDispatcher sees native events before their receiver. Each
 * test builds its own loop on the test thread and ends the run with Quit, either from a task or
 * from another thread.
 */
#include "platform/base/message_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/base/message_pump_dispatcher.h"
#include "platform/base/run_loop.h"

namespace {

using base::MessageLoopForUI;

TEST(MessageLoopForUITest, TasksFromManyThreadsRunOnceOnUiThreadInPostingOrder) {
  MessageLoopForUI loop;
  ASSERT_EQ(MessageLoopForUI::current(), &loop);
  const auto ui_thread = std::this_thread::get_id();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  // There is one vector per poster, so order is checked within each thread only, and the
  // interleaving between threads is free.
  std::vector<std::vector<int>> seen(kThreads);  // touched on the UI thread only
  std::atomic<int> off_thread{0};
  int done = 0;

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        ASSERT_TRUE(loop.PostTask(FROM_HERE, [&, t, i] {
          if (std::this_thread::get_id() != ui_thread) ++off_thread;
          seen[t].push_back(i);
          // The last of the 4 × 250 = 1000 tasks quits the loop, so Run returns only after every
          // task has run.
          if (++done == kThreads * kPerThread) loop.Quit();
        }));
      }
    });
  }
  loop.Run();
  // Joining after Run is enough, because every post had landed before the 1000th task ran.
  for (auto& poster : posters) poster.join();

  std::vector<int> expected(kPerThread);
  std::iota(expected.begin(), expected.end(), 0);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expected) << "thread " << t;
  EXPECT_EQ(off_thread, 0);
}

TEST(MessageLoopForUITest, TasksAfterTheLoopEndedAreDropped) {
  MessageLoopForUI loop;
  int ran = 0;
  ASSERT_TRUE(loop.PostTask([&] { ++ran; }));  // before the run: kept
  // The nested post comes after Quit within the same task, and the test expects it to be dropped,
  // leaving ran at 1 rather than 101.
  loop.PostTask([&] {
    loop.Quit();
    loop.PostTask([&] { ran += 100; });  // queued behind the quit
  });
  loop.Run();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(loop.is_running());

  EXPECT_FALSE(loop.PostTask([&] { ran += 1000; }));
  // processEvents flushes whatever Qt still holds, so a refused post that had slipped into the
  // queue would show up as a change in ran.
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
}

TEST(MessageLoopForUITest, TaskRunnerOutlivesTheLoop) {
  std::shared_ptr<base::TaskRunner> runner;
  auto witness = std::make_shared<int>(0);
  {
    MessageLoopForUI loop;
    runner = loop.task_runner();
    EXPECT_TRUE(runner->RunsTasksOnCurrentThread());
    ASSERT_TRUE(runner->PostTask([witness] { ++*witness; }));
  }
  // The queued task was dropped with the loop, not leaked and not run.
  EXPECT_EQ(witness.use_count(), 1);
  // The runner handle survives the loop but refuses posts, and nothing runs when pending events
  // are flushed.
  EXPECT_FALSE(runner->PostTask([witness] { ++*witness; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(*witness, 0);
}

TEST(MessageLoopForUITest, PostingWhileTheLoopDiesNeverCrashes) {
  // Repeated rounds raise the chance that posts race with destruction. The test passes as long as
  // nothing crashes, and post results are ignored.
  for (int round = 0; round < 20; ++round) {
    auto loop = std::make_unique<MessageLoopForUI>();
    auto runner = loop->task_runner();
    std::atomic<bool> go{false};
    std::thread poster([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 2000; ++i) runner->PostTask([] {});
    });
    go = true;
    loop.reset();
    poster.join();
    QCoreApplication::processEvents();
  }
}

TEST(MessageLoopForUITest, QuitFromAnotherThreadEndsTheRun) {
  MessageLoopForUI loop;
  std::thread quitter;
  loop.PostTask([&] {
    EXPECT_TRUE(loop.is_running());
    // Quit comes from a fresh thread while Run is active, so the run must end on a cross-thread
    // Quit alone.
    quitter = std::thread([&] { loop.Quit(); });
  });
  loop.Run();
  quitter.join();
  EXPECT_FALSE(loop.is_running());
}

TEST(MessageLoopForUITest, NestedRunKeepsServingTasksInOrder) {
  MessageLoopForUI loop;
  std::vector<int> order;
  loop.PostTask([&] {
    order.push_back(1);
    base::RunLoop nested;
    loop.PostTask([&] {
      order.push_back(2);
      nested.Quit();
    });
    // The nested run serves task 2 before the outer task goes on, so 3 follows 2 and the later
    // post 4 follows 3.
    nested.Run();
    order.push_back(3);
    loop.PostTask([&] {
      order.push_back(4);
      loop.Quit();
    });
  });
  loop.Run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(RunLoopTest, QuitBeforeRunReturnsAtOnce) {
  base::RunLoop run_loop;
  run_loop.Quit();
  run_loop.Run();
  EXPECT_FALSE(run_loop.running());
  EXPECT_FALSE(base::RunLoop::IsRunningOnCurrentThread());
}

class UserEventCounter : public QObject {
 public:
  int received = 0;
  // Counts only QEvent::User and hands other types to QObject, so received counts the user events
  // that got past the dispatcher.
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    ++received;
    return true;
  }
};

// Swallows the first user event and ends the run at the second.
class StopAtSecond : public base::MessagePumpDispatcher {
 public:
  int seen = 0;
  int tasks_seen = 0;
  bool Dispatch(base::NativeEvent& native) override {
    if (MessageLoopForUI::IsTaskEvent(native.event)) ++tasks_seen;
    if (native.event->type() != QEvent::User) return true;
    ++seen;
    // The first user event is marked consumed and must not reach its receiver. Returning false at
    // the second ends the run.
    native.consumed = seen == 1;
    return seen < 2;
  }
};

TEST(MessageLoopForUITest, DispatcherSeesEventsBeforeTheirReceiver) {
  MessageLoopForUI loop;
  UserEventCounter counter;
  StopAtSecond dispatcher;
  bool task_ran = false;
  loop.PostTask([&] { task_ran = true; });
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  loop.RunWithDispatcher(&dispatcher);
  EXPECT_EQ(dispatcher.seen, 2);
  EXPECT_EQ(counter.received, 1);
  EXPECT_TRUE(task_ran);
  // The task still runs, yet the dispatcher never classified an event as a task, so the test
  // expects task delivery to bypass Dispatch.
  EXPECT_EQ(dispatcher.tasks_seen, 0);
}

}  // namespace
