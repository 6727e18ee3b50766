/*
 * Tests how an LMThread keeps its object alive while its routine runs, and how LMEvent waits
 * behave. A Probe holds an unset manual-reset event that the routine blocks on, plus a run
 * counter. TrackedThread raises a flag when it is destroyed, so a test can see when the last
 * reference went away. EndObserver records the reference count at the moment the thread reports
 * its end. Start must come before Join or WaitStarted, and the routine finishes only after the
 * probe's event is set.
 */
#include "updater/lm_thread.h"

#include <atomic>

#include <gtest/gtest.h>

namespace LM {
namespace {

struct Probe {
  // Arguments as in the event test below: no name, manual reset, initially unset, so WaitForGo
  // blocks until a test calls Set.
  LMEvent go{L"", true, false};
  std::atomic<int> runs{0};
  std::atomic<bool>* deleted = nullptr;
};

class TrackedThread : public LMThread {
 public:
  TrackedThread(Routine routine, Probe* probe, std::atomic<bool>* deleted)
      : LMThread(routine, probe), deleted_(deleted) {}
  ~TrackedThread() override { *deleted_ = true; }

 private:
  std::atomic<bool>* deleted_;
};

class EndObserver : public LMThreadObserver {
 public:
  void OnThreadEnded(LMThread* thread) override {
    seen = thread;
    // Read inside the callback; the test expects 1, so the ending thread still holds its own
    // reference while the observer runs.
    count_at_end = thread->RefCount();
  }
  LMThread* seen = nullptr;
  int count_at_end = -1;
};

void WaitForGo(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  probe->go.Wait();
  ++probe->runs;
}

TEST(LMThread, JoinAfterTheEndReturnsAtOnce) {
  Probe probe;
  probe.go.Set();
  std::atomic<bool> deleted{false};
  LMRefPtr<LMThread> thread(new TrackedThread(&WaitForGo, &probe, &deleted));
  ASSERT_TRUE(thread->Start());
  EXPECT_TRUE(thread->Join());
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_TRUE(thread->Join());  // already ended: true without waiting
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(thread->RefCount(), 1);  // the thread gave its reference back
}

TEST(LMThread, TheRunningThreadKeepsItsObjectAlive) {
  Probe probe;
  std::atomic<bool> deleted{false};
  EndObserver observer;
  auto* raw = new TrackedThread(&WaitForGo, &probe, &deleted);
  raw->SetObserver(&observer);
  {
    LMRefPtr<LMThread> holder(raw);
    ASSERT_TRUE(raw->Start());
    EXPECT_TRUE(raw->WaitStarted(10000));
    EXPECT_TRUE(raw->IsRunning());
    EXPECT_NE(raw->ThreadId(), 0u);
  }  // the holder lets go while the routine waits
  EXPECT_FALSE(deleted);
  probe.go.Set();
  // Polls up to 1000 times, 10 ms apart, for the thread to delete itself after the routine
  // returns; a fresh unset event serves as the sleep.
  for (int i = 0; i < 1000 && !deleted; ++i) {
    LMEvent pause(L"", true, false);
    bool timed_out = false;
    pause.Wait(10, &timed_out);
  }
  EXPECT_TRUE(deleted);  // deleted by its own thread, after the observer
  EXPECT_EQ(observer.seen, raw);
  EXPECT_EQ(observer.count_at_end, 1);
  EXPECT_EQ(probe.runs, 1);
}

TEST(LMThread, NoRoutineStartsNothing) {
  LMRefPtr<LMThread> thread(new LMThread(nullptr, nullptr));
  EXPECT_FALSE(thread->Start());
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_EQ(thread->RefCount(), 1);
  EXPECT_TRUE(thread->Join());
}

TEST(LMEvent, WaitsSetsAndTimesOut) {
  LMEvent none;
  bool timed_out = true;
  EXPECT_FALSE(none.Wait(1, &timed_out));
  EXPECT_FALSE(timed_out);  // no event is not a timeout
  LMEvent manual(L"", true, false);
  // A second Create on an event that already exists fails.
  EXPECT_FALSE(manual.Create(L"again", true, false));
  EXPECT_FALSE(manual.Wait(1, &timed_out));
  EXPECT_TRUE(timed_out);
  manual.Set();
  EXPECT_TRUE(manual.Wait(1, &timed_out));
  EXPECT_TRUE(manual.Wait(1, &timed_out));  // stays set
  LMEvent automatic(L"", false, true);
  EXPECT_TRUE(automatic.Wait(1, &timed_out));
  EXPECT_FALSE(automatic.Wait(1, &timed_out));  // taken by the first wait
  manual.Close();
  EXPECT_FALSE(manual.Wait());  // closing ends every wait
}

}  // namespace
}  // namespace LM
