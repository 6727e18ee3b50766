/*
 * Checks that LM::CCriticalSection is re-entrant for its owner, shuts out other threads until
 * every entry is left, and keeps a shared counter exact.
 */
#include "common/critical_section.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

bool TryEnterFromAnotherThread(LM::CCriticalSection& section) {
  // std::launch::async forces a separate thread, so the probe is never the owner. A probe that
  // gets in leaves at once, so a finished thread never keeps the section.
  return std::async(std::launch::async, [&section] {
           bool entered = section.TryEnter();
           if (entered) section.Leave();
           return entered;
         }).get();
}

TEST(CriticalSection, OwnerMayEnterAgainAndOthersWaitUntilTheLastLeave) {
  LM::CCriticalSection section;
  section.Enter();
  section.Enter();
  // The owner's TryEnter counts as a third entry, so three Leave calls are needed before another
  // thread can enter.
  EXPECT_TRUE(section.TryEnter());
  EXPECT_FALSE(TryEnterFromAnotherThread(section));
  section.Leave();
  section.Leave();
  EXPECT_FALSE(TryEnterFromAnotherThread(section));
  section.Leave();
  EXPECT_TRUE(TryEnterFromAnotherThread(section));
}

TEST(CriticalSection, KeepsACounterConsistentAcrossThreads) {
  LM::CCriticalSection section;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        section.Enter();
        // The read and the write are separate steps, so without the lock updates could be lost and
        // the total would fall short of 4 × 20000 = 80000.
        long seen = counter;
        counter = seen + 1;
        section.Leave();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

}  // namespace
