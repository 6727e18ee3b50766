#include "app/single_app_instance.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include "formats/open_file_copy_data.h"
#include "common/native_path.h"
#include "platform/win/os/channel_client.h"
#include "platform/win/os/channel_server.h"
#include "platform/win/os/socket_io.h"
#include "platform/win/os/tests/child_process.h"
#include "platform/win/os/win_errors.h"
#include "platform/win/ui/window_api.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using lumo::test::RunChild;
using lumo::test::Signal;
using lumo::test::StartChild;
using lumo::test::WaitChild;

// A child that outlives every bound of the guard is hung: end it.
constexpr unsigned kWatchdogSeconds = 30;

class ViewerDelegate : public SingleAppInstance::SingleDelegate {
 public:
  explicit ViewerDelegate(bool single = true) : single_(single) {}
  bool IsSingleInstance() override { return single_; }
  std::wstring GetAppName() override { return L"viewer"; }

 private:
  bool single_;
};

SingleAppInstance::Names TestNames(const std::wstring& tag, DWORD wait_ms = 5000) {
  return {L"test-mutex-" + tag, L"test-channel-" + tag, wait_ms};
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A first instance with a real main window: it says when it knows it is
// first, takes a moment to build its window, publishes it and serves until
// it has been raised `raises` times (never when negative). Every message the
// window gets goes to `log`, open requests read as the main window reads
// them.
int RunFirstInstance(const SingleAppInstance::Names& names, const fs::path& log, int raises,
                     const Signal& decided, const Signal& published,
                     std::chrono::milliseconds busy = {}) {
  alarm(kWatchdogSeconds);
  int argc = 1;
  char arg0[] = "first";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  ViewerDelegate delegate;
  SingleAppInstance guard(&delegate, names);
  if (!guard.IsFirst()) return 1;
  decided.Notify();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  QObject window;
  const HWND hwnd = RegisterWindow(&window);
  std::ofstream out(log);
  int raised = 0;
  SetWindowMessageHandler(hwnd, [&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == win::WM_COPYDATA) {
      OpenFileCopyData request;
      const bool ok = OpenFileCopyData::FromCopyData(
          reinterpret_cast<const win::COPYDATASTRUCT*>(lParam), &request);
      out << "open " << (ok ? request.kind : -1) << ' ' << ToNativePath(request.path) << '\n';
    } else if (msg == win::WM_SYSCOMMAND) {
      out << "restore " << std::hex << wParam << std::dec << '\n';
    } else if (msg == win::kMsgRestoreAndRaise) {
      out << "raise\n";
      if (++raised == raises) QCoreApplication::quit();
    }
    out.flush();
    return 1;
  });
  if (!guard.SetMainWindow(hwnd)) return 2;
  // Long work on the UI thread, as turning a large picture is.
  if (busy.count() > 0) {
    QMetaObject::invokeMethod(
        &window, [busy] { std::this_thread::sleep_for(busy); }, Qt::QueuedConnection);
  }
  published.Notify();
  QCoreApplication::exec();
  return 0;
}

int HandOverCode(SingleAppInstance::HandOverOutcome outcome) {
  switch (outcome) {
    case SingleAppInstance::HandOverOutcome::kHandedOver: return 0;
    case SingleAppInstance::HandOverOutcome::kFailed: return 11;
    case SingleAppInstance::HandOverOutcome::kBecameFirst: return 12;
  }
  return 13;
}

// A later start as the application's Run does it; its exit code tells
// whether it was second and reached the first instance (0), failed (11) or
// took the place of an ending first instance (12).
int RunSecondStart(const SingleAppInstance::Names& names, const std::wstring& path,
                   const fs::path& cwd = {}) {
  alarm(kWatchdogSeconds);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) return 20;
  ViewerDelegate delegate;
  SingleAppInstance guard(&delegate, names);
  if (guard.IsFirst()) return 10;
  return HandOverCode(guard.HandOver(path));
}

std::wstring Wide(const fs::path& path) { return FromNativePath(path.string()); }

// Whatever the later start was given goes over, made absolute: the first
// instance's window says why it refuses what it cannot open.
TEST(SingleAppInstance, LaterStartsHandTheirFileToTheFirstAndRaiseIt) {
  lumo::test::ScopedTempDir dir;
  const fs::path picture = dir.WriteFile("pic.png", "x");
  dir.WriteFile("notes.txt", "x");
  fs::create_directory(dir.path() / "folder.png");
  ASSERT_EQ(mkfifo((dir.path() / "pipe.jpg").c_str(), 0600), 0);
  const std::string part(100, 'd');
  const fs::path long_picture = dir.WriteFile(part + "/" + part + "/" + part + "/long.jpg", "x");

  struct Start {
    std::wstring path;
    fs::path cwd;
    std::string opened;  // the path the first instance opens, if any
  } starts[] = {
      {L"pic.png", dir.path(), picture.string()},  // relative to the later start's folder
      {Wide(dir.path() / "notes.txt"), {}, (dir.path() / "notes.txt").string()},
      {L"missing.png", dir.path(), (dir.path() / "missing.png").string()},
      {L"folder.png/", dir.path(), (dir.path() / "folder.png/").string()},
      {Wide(dir.path() / "pipe.jpg"), {}, (dir.path() / "pipe.jpg").string()},
      {L"", {}, ""},
      {Wide(long_picture), {}, long_picture.string()},  // longer than the fixed field
  };
  const auto names = TestNames(L"handover");
  const fs::path log = dir.path() / "first.log";
  Signal decided, published;
  const pid_t first = StartChild([&] {
    return RunFirstInstance(names, log, std::size(starts), decided, published);
  });
  ASSERT_TRUE(decided.Wait());

  // Started while the first is still building its window: it waits for it.
  const pid_t early =
      StartChild([&] { return RunSecondStart(names, starts[0].path, starts[0].cwd); });
  EXPECT_EQ(WaitChild(early), 0);
  ASSERT_TRUE(published.Wait());

  // Records another process sends by hand never reach the window unless
  // they pass the receiver's checks: a path read against no folder fails.
  for (const std::wstring& bad : {std::wstring(L"pic.png"), std::wstring(L"../pic.png")}) {
    OpenFileCopyData request;
    request.kind = OpenFileCopyData::kOpenCarriedPath;
    request.path = bad;
    LRESULT answer = -1;
    ASSERT_EQ(win::SendChannelMessage(names.channel, *MakeOpenRequestMessage(request), &answer),
              win::SendResult::kDelivered);
    EXPECT_EQ(answer, 0);
  }

  std::string expected = "open 2 " + starts[0].opened + "\nraise\n";
  for (size_t i = 1; i < std::size(starts); ++i) {
    const Start& start = starts[i];
    const pid_t later = StartChild([&] { return RunSecondStart(names, start.path, start.cwd); });
    EXPECT_EQ(WaitChild(later), 0) << ToNativePath(start.path);
    if (!start.opened.empty()) expected += "open 2 " + start.opened + "\n";
    expected += "raise\n";
  }
  EXPECT_EQ(WaitChild(first), 0);
  EXPECT_EQ(ReadAll(log), expected);
}

// The first instance's UI thread is busy for longer than a hand-over once
// waited, and an earlier later start still holds the mutex when the next
// one's wait runs out: both pictures reach the window all the same.
TEST(SingleAppInstance, ABusyFirstInstanceAndAQueuedStartStillTakeThePictures) {
  lumo::test::ScopedTempDir dir;
  const fs::path one = dir.WriteFile("one.png", "x");
  const fs::path two = dir.WriteFile("two.png", "x");
  const auto names = TestNames(L"busy", 500);
  const fs::path log = dir.path() / "first.log";
  Signal decided, published;
  const pid_t first = StartChild([&] {
    return RunFirstInstance(names, log, 2, decided, published, std::chrono::milliseconds(3500));
  });
  ASSERT_TRUE(published.Wait());
  const pid_t busy = StartChild([&] { return RunSecondStart(names, Wide(one)); });
  // The next start finds the mutex held by the one above until its bound
  // (500 ms) runs out.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const pid_t queued = StartChild([&] { return RunSecondStart(names, Wide(two)); });
  EXPECT_EQ(WaitChild(busy), 0);
  EXPECT_EQ(WaitChild(queued), 0);
  EXPECT_EQ(WaitChild(first), 0);
  const std::string opened = ReadAll(log);
  EXPECT_NE(opened.find("open 2 " + one.string() + "\n"), std::string::npos) << opened;
  EXPECT_NE(opened.find("open 2 " + two.string() + "\n"), std::string::npos) << opened;
}

TEST(SingleAppInstance, KilledFirstInstanceLetsTheNextStartBecomeFirst) {
  lumo::test::ScopedTempDir dir;
  // The name may outlive the dead first instance (a later start still waits
  // on it); the next start must not take the stale channel for a live one.
  for (bool name_kept_alive : {false, true}) {
    SCOPED_TRACE(name_kept_alive ? "name kept alive" : "name gone");
    const auto names = TestNames(name_kept_alive ? L"killed-kept" : L"killed");
    Signal decided, published;
    const pid_t dead = StartChild([&] {
      return RunFirstInstance(names, dir.path() / "dead.log", -1, decided, published);
    });
    ASSERT_TRUE(published.Wait());
    win::CNamedMutex keeper;
    if (name_kept_alive) {
      ASSERT_EQ(keeper.Open(names.mutex), win::ERROR_SUCCESS);
    }
    kill(dead, SIGKILL);
    WaitChild(dead);

    Signal decided2, published2;
    const fs::path log = dir.path() / "next.log";
    const pid_t next = StartChild([&] {
      return RunFirstInstance(names, log, 1, decided2, published2);
    });
    ASSERT_TRUE(published2.Wait());
    EXPECT_EQ(WaitChild(StartChild([&] { return RunSecondStart(names, L""); })), 0);
    EXPECT_EQ(WaitChild(next), 0);
    EXPECT_EQ(ReadAll(log), "raise\n");
  }
}

TEST(SingleAppInstance, FailedMainWindowReleasesTheGuardForTheNextStart) {
  ViewerDelegate delegate;
  const auto names = TestNames(L"failed", 200);
  SingleAppInstance first(&delegate, names);
  ASSERT_TRUE(first.IsFirst());
  EXPECT_FALSE(first.SetMainWindow(nullptr));

  // Until it releases, a later start waits out its bound and reaches nobody.
  SingleAppInstance blocked(&delegate, names);
  EXPECT_FALSE(blocked.IsFirst());
  EXPECT_TRUE(blocked.GetMainWindow().empty());
  EXPECT_EQ(blocked.HandOver(L""), SingleAppInstance::HandOverOutcome::kFailed);

  first.Release();
  EXPECT_FALSE(first.IsFirst());
  SingleAppInstance next(&delegate, names);
  EXPECT_TRUE(next.IsFirst());
}

TEST(SingleAppInstance, WithoutSingleInstanceDelegateEveryStartIsFirst) {
  ViewerDelegate single;
  ViewerDelegate many(false);
  const auto names = TestNames(L"many", 200);
  SingleAppInstance first(&single, names);
  ASSERT_TRUE(first.IsFirst());
  SingleAppInstance no_delegate(nullptr, names);
  SingleAppInstance not_single(&many, names);
  EXPECT_TRUE(no_delegate.IsFirst());
  EXPECT_TRUE(not_single.IsFirst());
}

TEST(SingleAppInstance, IdleConnectionsToTheFirstDoNotHoldUpAHandOver) {
  lumo::test::ScopedTempDir dir;
  const fs::path picture = dir.WriteFile("busy.jpg", "x");
  const auto names = TestNames(L"crowded");
  const fs::path log = dir.path() / "first.log";
  Signal decided, published;
  const pid_t first = StartChild([&] { return RunFirstInstance(names, log, 1, decided, published); });
  ASSERT_TRUE(published.Wait());

  // Another process of the user connects a hundred times and says nothing.
  Signal holding, done;
  const pid_t idler = StartChild([&] {
    std::string socket_path, lock_path;
    if (!win::ChannelPaths(names.channel, &socket_path, &lock_path)) return 1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    for (int i = 0; i < 100; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
    }
    holding.Notify();
    done.Wait(20000);
    return 0;
  });
  ASSERT_TRUE(holding.Wait());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitChild(StartChild([&] { return RunSecondStart(names, Wide(picture)); })), 0);
  // Well inside what one send may take, let alone a hundred idle bounds.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(win::kDefaultSendTimeoutMs));
  done.Notify();
  EXPECT_EQ(WaitChild(idler), 0);
  EXPECT_EQ(WaitChild(first), 0);
  EXPECT_EQ(ReadAll(log), "open 2 " + picture.string() + "\nraise\n");
}

TEST(SingleAppInstance, APictureTheFirstDoesNotTakeFailsTheLaterStart) {
  lumo::test::ScopedTempDir dir;
  const fs::path picture = dir.WriteFile("refused.png", "x");
  const auto names = TestNames(L"not-taken", 1000);
  // A first instance whose window turns open requests down (or never gets to
  // them in time: the answer is the same 0) but is raised.
  win::CNamedMutex mutex;
  ASSERT_EQ(mutex.Create(names.mutex, false), win::ERROR_SUCCESS);
  win::CChannelServer first;
  ASSERT_EQ(first.Publish(names.channel, [](const win::ChannelMessage& m) -> LRESULT {
    return m.kind == win::WM_COPYDATA ? 0 : 1;
  }), win::ERROR_SUCCESS);

  EXPECT_EQ(RunChild([&] { return RunSecondStart(names, Wide(picture)); }), 11);
  EXPECT_EQ(RunChild([&] { return RunSecondStart(names, L""); }), 0)
      << "nothing to hand over: raising it is all";
  first.Close();
  EXPECT_EQ(RunChild([&] {
              ViewerDelegate delegate;
              SingleAppInstance guard(&delegate, names);
              if (guard.IsFirst()) return 10;
              return HandOverCode(guard.HandOver(Wide(picture)));
            }),
            10)
      << "with nobody publishing, the later start becomes the first";
}

// Whether some connection to the channel's socket is open now (the server's
// end of an accepted connection carries the socket's path).
bool ChannelHasAConnection(const std::wstring& channel) {
  std::string socket_path, lock_path;
  if (!win::ChannelPaths(channel, &socket_path, &lock_path)) return false;
  std::ifstream table("/proc/net/unix");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, inode, path;
    if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path &&
        path == socket_path && state == "03") {
      return true;
    }
  }
  return false;
}

// The first instance ends while a later start's picture waits for its UI
// thread (the user closed it, or it ended by itself): the ending one hands
// the request back instead of waiting on its own channel, and the later
// start becomes the first instance, long before the UI thread's bound.
TEST(SingleAppInstance, AStartMeetingAnEndingFirstInstanceBecomesTheFirst) {
  lumo::test::ScopedTempDir dir;
  const fs::path picture = dir.WriteFile("late.png", "x");
  const auto names = TestNames(L"ending");
  const fs::path log = dir.path() / "first.log";
  Signal published, end_now;
  const pid_t first = StartChild([&] {
    alarm(kWatchdogSeconds);
    int argc = 1;
    char arg0[] = "first";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    ViewerDelegate delegate;
    SingleAppInstance guard(&delegate, names);
    if (!guard.IsFirst()) return 1;
    QObject window;
    const HWND hwnd = RegisterWindow(&window);
    std::ofstream out(log);
    SetWindowMessageHandler(hwnd, [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
      out << "message " << msg << std::endl;
      return 1;
    });
    if (!guard.SetMainWindow(hwnd)) return 2;
    // The UI thread is held until the test says, then ends as the
    // application's exit does: window gone, guard released.
    QMetaObject::invokeMethod(
        &window,
        [&] {
          end_now.Wait(20000);
          UnregisterWindow(hwnd);
          guard.Release();
          QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    published.Notify();
    QCoreApplication::exec();
    return 0;
  });
  ASSERT_TRUE(published.Wait());

  const auto start = std::chrono::steady_clock::now();
  const pid_t later = StartChild([&] { return RunSecondStart(names, Wide(picture)); });
  // Once the request is with the first instance's channel (or at the
  // bound: the outcome must be the same whenever the end comes).
  const auto deadline = start + std::chrono::seconds(10);
  while (!ChannelHasAConnection(names.channel) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  end_now.Notify();
  EXPECT_EQ(WaitChild(later), 12) << "the later start did not become the first instance";
  EXPECT_EQ(WaitChild(first), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(SingleAppInstance::kForwardTimeoutMs))
      << "somebody waited on the ending viewer's channel";
  EXPECT_EQ(ReadAll(log), "") << "the ending window took the request";
}

// Without a usable runtime folder no named object can be made: every start
// is a first instance of its own instead of a later start reaching nobody.
TEST(SingleAppInstance, WithoutAUsableRuntimeFolderEveryStartRunsOnItsOwn) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.WriteFile("not-a-folder", "x");
  for (const fs::path& runtime : {dir.path() / "missing", file}) {
    SCOPED_TRACE(runtime.string());
    lumo::test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.string());
    ViewerDelegate delegate;
    const auto names = TestNames(L"no-folder", 200);
    SingleAppInstance first(&delegate, names);
    SingleAppInstance second(&delegate, names);
    EXPECT_TRUE(first.IsFirst());
    EXPECT_TRUE(second.IsFirst());
    EXPECT_FALSE(first.SetMainWindow(reinterpret_cast<HWND>(1))) << "nothing to publish on";
  }
}

}  // namespace
}  // namespace LM
