/*
 * Tests how programs coordinate through CHwndShare and how NotifyConfigRefresh chooses its
 * outcome. A settings program calls Create to take the shared name, then Publish with a message
 * handler to make its channel readable. Other programs call OpenExisting or a failing Create, then
 * WaitAndRead to wait for the mutex and read the channel name. NotifyConfigRefresh either reaches
 * a published settings program with WM_CONFIG_REFRESH or, when there is none, or it is dead or
 * does not answer, saves the user ini itself. Children started with StartChild play the settings
 * program, and their exit codes report which step failed.
 */
#include "common/hwnd_share.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/config_refresh_notice.h"
#include "common/native_path.h"
#include "common/user_config.h"
#include "common/user_config_paths.h"
#include "platform/win/os/channel_client.h"
#include "platform/win/os/tests/child_process.h"
#include "platform/win/os/win_errors.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using lumo::test::Signal;
using lumo::test::StartChild;
using lumo::test::WaitChild;

// Path of the user ini inside the user settings folder; each test checks whether
// NotifyConfigRefresh wrote it.
fs::path UserIni() {
  return fs::path(ToNativePath(UserSettingsFolderPath())) / "LumoImageboxUser.ini";
}

// Answers every message at once with the message number.
win::ChannelHandler Echo() {
  // Used where a published handler is needed but its replies do not matter.
  return [](const win::ChannelMessage& m) { return static_cast<LRESULT>(m.kind); };
}

class HwndShareTest : public ::testing::Test {
 protected:
  // The folder is wiped before Init and the ini removed again after it, so a later exists check
  // reflects only what NotifyConfigRefresh did.
  void SetUp() override {
    fs::remove_all(UserIni().parent_path());
    config_.SetProgramFolder(FromNativePath(program_.path().string()));
    ASSERT_TRUE(config_.Init());
    fs::remove(UserIni());
  }

  lumo::test::ScopedTempDir program_;
  CUserConfig config_;
};

TEST_F(HwndShareTest, NoSettingsProgramMeansTheViewerSavesTheIni) {
  // No CHwndShare holds the name in this process, so the refresh has no settings program to reach
  // and falls back to writing the ini.
  config_.SetMouseWheelStatus(2);
  EXPECT_EQ(NotifyConfigRefresh(config_), ConfigRefreshOutcome::kSavedIni);
  EXPECT_TRUE(fs::exists(UserIni()));

  // Looking for a settings program must not take its name: one starting
  // right now still finds itself first.
  CHwndShare looker;
  EXPECT_FALSE(looker.OpenExisting());
  CHwndShare settings;
  EXPECT_TRUE(settings.Create());
}

// The second program waits for the first to publish (within the bound),
// then reaches it; the viewer then leaves the ini to the settings program.
TEST_F(HwndShareTest, ProgramsWaitingForAStartingPublisherReachItOnceItPublishes) {
  // created tells the parent the child holds the name; done keeps the child alive until the parent
  // has finished its checks.
  Signal created, done;
  const pid_t pid = StartChild([&] {
    std::atomic<int> refreshes{0};
    CHwndShare share;
    if (!share.Create()) return 1;
    created.Notify();
    // The delay between Create and Publish makes the parent's WaitAndRead really wait, which
    // exercises the wait rather than a finished publish.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // building its window
    if (!share.Publish([&](const win::ChannelMessage& m) {
          if (m.kind == WM_CONFIG_REFRESH) ++refreshes;
          return LRESULT{0};
        })) {
      return 2;
    }
    done.Wait();
    // Exactly one refresh is expected, the one NotifyConfigRefresh sends; the raise message has a
    // different kind and is not counted.
    return refreshes == 1 ? 0 : 3;
  });
  ASSERT_TRUE(created.Wait());

  CHwndShare second;
  EXPECT_FALSE(second.Create()) << "the first settings program holds the name";
  std::wstring channel;
  // With an infinite bound this returns only once the child has published or failed.
  ASSERT_TRUE(second.WaitAndRead(&channel, win::INFINITE));
  // The name read back equals the one this side computes, so reader and publisher agree on the
  // channel.
  EXPECT_EQ(channel, second.channel_name());
  win::ChannelMessage raise;
  raise.kind = win::kMsgRestoreAndRaise;
  EXPECT_EQ(win::SendChannelMessage(channel, raise), win::SendResult::kDelivered);

  // Because the settings program answered, the viewer leaves saving to it, and the ini must not
  // appear.
  EXPECT_EQ(NotifyConfigRefresh(config_), ConfigRefreshOutcome::kSettingsProgramNotified);
  EXPECT_FALSE(fs::exists(UserIni()));
  done.Notify();
  EXPECT_EQ(WaitChild(pid), 0);
}

TEST_F(HwndShareTest, KilledOwnerReadsAsNotRunning) {
  // The same check runs for an owner killed before publishing and for one killed after.
  for (bool published : {false, true}) {
    Signal ready;
    const pid_t pid = StartChild([&] {
      CHwndShare share;
      if (!share.Create()) return 1;
      if (published && !share.Publish(Echo())) return 2;
      ready.Notify();
      // The child blocks here until the SIGKILL arrives, so it never releases anything itself.
      pause();
      return 0;
    });
    ASSERT_TRUE(ready.Wait());
    CHwndShare reader;
    ASSERT_TRUE(reader.OpenExisting());
    // SIGKILL skips the child's destructors, which leaves the mutex abandoned rather than
    // released.
    kill(pid, SIGKILL);
    WaitChild(pid);

    std::wstring channel;
    EXPECT_FALSE(reader.WaitAndRead(&channel)) << (published ? "published" : "not published");
    EXPECT_TRUE(reader.WaitAndRead(nullptr)) << "an abandoned mutex counts as acquired";
    // The reader drops the mutex it just acquired before NotifyConfigRefresh makes its own
    // attempt.
    reader.Close();
    EXPECT_EQ(NotifyConfigRefresh(config_), ConfigRefreshOutcome::kSavedIni);
    EXPECT_TRUE(fs::exists(UserIni()));
    // The ini is removed so the second pass's exists check is not satisfied by the first pass's
    // file.
    fs::remove(UserIni());
  }
}

TEST_F(HwndShareTest, HungSettingsProgramCostsABoundedWaitAndTheIniIsSaved) {
  Signal ready, done;
  const pid_t pid = StartChild([&] {
    CHwndShare share;
    if (!share.Create()) return 1;
    if (!share.Publish([&](const win::ChannelMessage&) {
          done.Wait();  // hangs until the test is over
          return LRESULT{0};
        })) {
      return 2;
    }
    ready.Notify();
    done.Wait();
    return 0;
  });
  ASSERT_TRUE(ready.Wait());
  // The handler never returns while the test runs, so the send can only end by running out of the
  // two bounds given here, after which the viewer saves the ini itself.
  EXPECT_EQ(NotifyConfigRefresh(config_, 1000, 200), ConfigRefreshOutcome::kSavedIni);
  EXPECT_TRUE(fs::exists(UserIni()));
  // Two notifies, one for each of the child's waits on done: the one in the hung handler and the
  // one in the main body.
  done.Notify();
  done.Notify();
  EXPECT_EQ(WaitChild(pid), 0);
}

TEST_F(HwndShareTest, PublisherThatGivesUpLeavesNothingToRead) {
  CHwndShare first;
  ASSERT_TRUE(first.Create());
  EXPECT_FALSE(first.Publish({}));  // no window: only the mutex is released

  CHwndShare second;
  EXPECT_FALSE(second.Create());
  // A sentinel shows that a failed read leaves the output untouched.
  std::wstring channel = L"unchanged";
  EXPECT_FALSE(second.WaitAndRead(&channel));
  EXPECT_EQ(channel, L"unchanged");
  // With a null output only the mutex is waited for, and the first program released it when its
  // Publish gave up.
  EXPECT_TRUE(second.WaitAndRead(nullptr));

  CHwndShare nothing_open;
  EXPECT_FALSE(nothing_open.WaitAndRead(nullptr)) << "no mutex, nothing to wait on";
}

}  // namespace
}  // namespace LM
