/*
 * Checks AtExitManager's callback order, nested managers, early processing, registration without a
 * manager, and that threads are joined before callbacks run.
 */
#include "platform/base/at_exit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/base/thread.h"
#include "platform/base/thread_registry.h"

namespace {

using base::AtExitManager;

std::string g_trace;

void Append(void* text) { g_trace += static_cast<const char*>(text); }

TEST(AtExitManagerTest, RunsCallbacksLastFirst) {
  g_trace.clear();
  {
    AtExitManager manager;
    AtExitManager::RegisterCallback(Append, const_cast<char*>("a"));
    AtExitManager::RegisterCallback(Append, const_cast<char*>("b"));
    AtExitManager::RegisterTask([] { g_trace += "c"; });
  }
  // Tasks and plain callbacks share one list; c was added last, so it runs first.
  EXPECT_EQ(g_trace, "cba");
}

TEST(AtExitManagerTest, NestedManagerShadowsOuterUntilDestroyed) {
  g_trace.clear();
  {
    AtExitManager outer;
    AtExitManager::RegisterTask([] { g_trace += "1"; });
    {
      AtExitManager inner;
      AtExitManager::RegisterTask([] { g_trace += "2"; });
    }
    // The inner manager ran only its own task. The outer one later runs 3 before 1.
    EXPECT_EQ(g_trace, "2");
    AtExitManager::RegisterTask([] { g_trace += "3"; });
  }
  EXPECT_EQ(g_trace, "231");
}

TEST(AtExitManagerTest, ProcessNowEmptiesTheListAndRunsLateRegistrations) {
  g_trace.clear();
  AtExitManager manager;
  AtExitManager::RegisterTask([] {
    g_trace += "a";
    AtExitManager::RegisterTask([] { g_trace += "b"; });
  });
  AtExitManager::ProcessCallbacksNow();
  // A task added during processing runs in the same pass. The list is left empty, so the second
  // call adds nothing.
  EXPECT_EQ(g_trace, "ab");
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(g_trace, "ab");
}

TEST(AtExitManagerTest, RegisteringWithoutManagerIsANoOp) {
  ASSERT_FALSE(AtExitManager::IsActive());
  bool ran = false;
  AtExitManager::RegisterTask([&] { ran = true; });
  AtExitManager::ProcessCallbacksNow();
  { AtExitManager later; }
  EXPECT_FALSE(ran);
}

TEST(AtExitManagerTest, ThreadsAreJoinedBeforeCallbacksRun) {
  std::atomic<int> tasks_done{0};
  int seen_by_callback = -1;
  {
    AtExitManager manager;
    // The manager joins worker before running callbacks, so all 20 tasks are done and posts are
    // refused when the callback looks.
    auto* worker = new base::Thread("worker");  // owned by the callback below
    ASSERT_TRUE(worker->Start());
    for (int i = 0; i < 20; ++i) worker->PostTask([&] { ++tasks_done; });
    AtExitManager::RegisterTask([&, worker] {
      seen_by_callback = tasks_done.load();
      EXPECT_FALSE(worker->PostTask([] {}));
      delete worker;
    });
  }
  EXPECT_EQ(seen_by_callback, 20);
  EXPECT_EQ(base::ThreadRegistry::Count(), 0u);
}

}  // namespace
