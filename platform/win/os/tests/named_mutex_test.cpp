/*
 * Tests CNamedMutex across processes and threads, using the child process helpers to run a second
 * instance. Create says whether the name already existed, and Wait returns the Windows wait codes.
 * Release succeeds only on the owning thread, once per acquisition. Each child returns a distinct
 * number per failed step, so a nonzero result names the step.
 */
#include "platform/win/os/named_mutex.h"

#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/win/os/tests/child_process.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

using lumo::test::RunChild;
using lumo::test::Signal;
using lumo::test::StartChild;
using lumo::test::WaitChild;

constexpr wchar_t kName[] = L"LumoImageboxAppstartMutex";

TEST(NamedMutex, SecondStarterSeesTheNameAndWaitsForThePublisher) {
  CNamedMutex first;
  ASSERT_EQ(first.Create(kName, true), ERROR_SUCCESS);

  // While the first instance still owns it, a second one cannot take it.
  EXPECT_EQ(RunChild([] {
              CNamedMutex second;
              if (second.Create(kName, true) != ERROR_ALREADY_EXISTS) return 1;
              // Asking for ownership in Create does not take a mutex someone else holds; only Wait
              // does, and here it times out.
              return second.Wait(50) == WAIT_TIMEOUT ? 0 : 2;
            }),
            0);

  ASSERT_TRUE(first.Release());
  EXPECT_EQ(RunChild([] {
              CNamedMutex second;
              if (second.Create(kName, true) != ERROR_ALREADY_EXISTS) return 1;
              if (second.Wait(5000) != WAIT_OBJECT_0) return 2;
              return second.Release() ? 0 : 3;
            }),
            0);
}

TEST(NamedMutex, AKilledHolderLeavesItAbandonedNotHeld) {
  CNamedMutex mine;
  // Created without ownership so the child's Wait can acquire it.
  ASSERT_EQ(mine.Create(L"abandon", false), ERROR_SUCCESS);
  Signal holding;
  const pid_t holder = StartChild([&] {
    CNamedMutex theirs;
    if (theirs.Open(L"abandon") != ERROR_SUCCESS || theirs.Wait(5000) != WAIT_OBJECT_0) return 1;
    holding.Notify();
    pause();
    return 0;
  });
  ASSERT_TRUE(holding.Wait());
  EXPECT_EQ(mine.Wait(0), WAIT_TIMEOUT);
  kill(holder, SIGKILL);
  // WaitChild reports a death by signal as 128 plus the signal number.
  EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);

  // Abandoned still means acquired, so the Release that follows is required.
  EXPECT_EQ(mine.Wait(5000), WAIT_ABANDONED) << "acquired, and told its holder died";
  ASSERT_TRUE(mine.Release());
  EXPECT_EQ(mine.Wait(0), WAIT_OBJECT_0) << "a clean release is not abandoned";
  EXPECT_TRUE(mine.Release());
}

TEST(NamedMutex, NameVanishesWithItsLastHandle) {
  CNamedMutex probe;
  EXPECT_EQ(probe.Open(L"vanish"), ERROR_FILE_NOT_FOUND);
  {
    CNamedMutex first;
    ASSERT_EQ(first.Create(L"vanish", true), ERROR_SUCCESS);
    CNamedMutex second;
    EXPECT_EQ(second.Open(L"vanish"), ERROR_SUCCESS);
  }
  CNamedMutex again;
  // ERROR_SUCCESS rather than ERROR_ALREADY_EXISTS shows the name vanished once both handles were
  // destroyed.
  EXPECT_EQ(again.Create(L"vanish", true), ERROR_SUCCESS);
  EXPECT_EQ(again.Wait(0), WAIT_OBJECT_0) << "owned again, recursively";

  // A holder that ends without closing is gone as well.
  EXPECT_EQ(RunChild([] {
              // Never deleted, so the child exits while still owning the mutex, with no Release or
              // close.
              auto* leaked = new CNamedMutex;
              return leaked->Create(L"vanish-dead", true) == ERROR_SUCCESS ? 0 : 1;
            }),
            0);
  CNamedMutex after_death;
  EXPECT_EQ(after_death.Create(L"vanish-dead", false), ERROR_SUCCESS);
  EXPECT_EQ(after_death.Wait(0), WAIT_OBJECT_0) << "fresh, not abandoned";
}

TEST(NamedMutex, OwnershipIsPerThreadAndRecursive) {
  CNamedMutex mutex;
  ASSERT_EQ(mutex.Create(L"threads", true), ERROR_SUCCESS);
  // The owner now holds it twice, once from Create and once from this Wait.
  EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);

  DWORD other_wait = 0;
  bool other_release = true;
  std::thread([&] {
    other_release = mutex.Release();
    other_wait = mutex.Wait(20);
  }).join();
  EXPECT_FALSE(other_release) << "only the owning thread releases";
  EXPECT_EQ(other_wait, WAIT_TIMEOUT);

  EXPECT_TRUE(mutex.Release());
  EXPECT_TRUE(mutex.Release());
  // Two acquisitions need two releases; a third fails.
  EXPECT_FALSE(mutex.Release()) << "released as often as acquired";

  std::thread([&] {
    other_wait = mutex.Wait(1000);
    other_release = mutex.Release();
  }).join();
  EXPECT_EQ(other_wait, WAIT_OBJECT_0);
  EXPECT_TRUE(other_release);

  CNamedMutex closed;
  // A mutex that was never created or opened fails to wait.
  EXPECT_EQ(closed.Wait(0), WAIT_FAILED);
}

}  // namespace
}  // namespace LM::win
