// A small picture shown beside a PFM of 7000 x 7000 (588 MB, a decode of
// over a gigabyte in the helper), driven as a user does: the large neighbour
// is not read ahead while the small one is shown, closing the viewer then
// waits on nothing, and while the PFM decodes once stepped to, the window
// answers every step and the close.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using namespace std::chrono_literals;

// Long enough for a loaded machine; the close this guards once waited 5 s
// for a helper, and the bound only ends a hang.
constexpr auto kHelperDeadline = 30s;

// The header, then rows of zeros that take no disk.
fs::path WriteSparsePfm(const fs::path& folder, const std::string& name, int side) {
  const std::string header = "PF\n" + std::to_string(side) + " " + std::to_string(side) + "\n-1.0\n";
  const fs::path path = folder / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(header.size() + off_t{side} * side * 12)), 0);
  ::close(fd);
  return path;
}

// The most memory the process has held, in MiB; -1 when unknown.
long PeakMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

TEST(HelperReadAhead, ALargeNeighbourWaitsAndTheCloseDoesNot) {
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  lumo::test::ScopedTempDir pictures;
  QImage small(32, 32, QImage::Format_RGB32);
  small.fill(QColor(200, 40, 40));
  const fs::path a = pictures.path() / "a.png";
  ASSERT_TRUE(small.save(QString::fromStdString(a.string()), "PNG"));
  WriteSparsePfm(pictures.path(), "b.pfm", 7000);

  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");

  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + a.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "a.png (");
  ASSERT_TRUE(window) << "no viewer window";
  // The read-ahead of the PFM is decided without a helper ever started.
  int helpersSeen = 0;
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] {
        helpersSeen += static_cast<int>(lumo::test::ChildrenNamed(viewer, "Lumodecode").size());
        return !DesktopSession::LogLines(viewer, "b.pfm waits until it is shown").empty();
      },
      kHelperDeadline))
      << desktop.SaveShot("helper_read_ahead_not_decided");
  EXPECT_EQ(helpersSeen, 0);
  std::printf("viewer's peak while a.png is shown: %ld MiB\n", PeakMiB(viewer));

  const auto closing = std::chrono::steady_clock::now();
  ASSERT_TRUE(desktop.CloseWithAltF4(viewer, window->id)) << desktop.SaveShot("helper_not_closed");
  EXPECT_EQ(desktop.WaitExit(viewer, kHelperDeadline), 0) << "the viewer did not end in time";
  std::printf("the viewer ended %lld ms after Alt+F4\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - closing)
                                         .count()));
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "decodes running").empty());
}

// Stepping onto the PFM and back, and closing while it decodes. Its helper
// is stopped as soon as it runs, so its decode cannot end before its wall
// bound (30 s): every answer below comes while the picture still decodes,
// and every helper ends because the window let go of its picture.
TEST(HelperReadAhead, TheWindowAnswersWhileAPictureDecodes) {
  constexpr int kRounds = 5;
  // A round trip takes well under a second when the window waits on
  // nothing; one that waited 5 s on each decode passes this.
  constexpr auto kRoundTrips = kRounds * 3s;
  // Within the stopped helper's wall bound: a helper gone by then was killed.
  constexpr auto kAnswer = 15s;
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  lumo::test::ScopedTempDir pictures;
  QImage small(32, 32, QImage::Format_RGB32);
  small.fill(QColor(200, 40, 40));
  const fs::path a = pictures.path() / "a.png";
  ASSERT_TRUE(small.save(QString::fromStdString(a.string()), "PNG"));
  WriteSparsePfm(pictures.path(), "b.pfm", 7000);

  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");
  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + a.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "a.png (");
  ASSERT_TRUE(window) << "no viewer window";
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "b.pfm waits until it is shown", 1, kHelperDeadline));
  desktop.Click(window->x + window->width / 2, window->y + window->height / 2);
  ASSERT_TRUE(desktop.WaitForFocus(window->id));

  const auto stopHelper = [&] {
    pid_t helper = -1;
    DesktopSession::WaitUntil(
        [&] {
          const std::vector<pid_t> running = lumo::test::ChildrenNamed(viewer, "Lumodecode");
          if (running.empty()) return false;
          helper = running.front();
          return ::kill(helper, SIGSTOP) == 0;
        },
        kHelperDeadline);
    return helper;
  };
  const auto gone = [](pid_t helper) {
    return [helper] { return !lumo::test::ProcessRunning(helper, "Lumodecode"); };
  };

  const auto walk = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(desktop.Key("Right"));
    const pid_t helper = stopHelper();
    ASSERT_GT(helper, 0) << "no helper decodes b.pfm";
    // Named while it loads: the window took the step without its picture.
    ASSERT_TRUE(desktop.WaitForWindow(viewer, "b.pfm - ", kAnswer))
        << desktop.SaveShot("decoding_step_unanswered");
    ASSERT_TRUE(desktop.Key("Left"));
    ASSERT_TRUE(desktop.WaitForWindow(viewer, "a.png (", kAnswer))
        << desktop.SaveShot("decoding_step_back_unanswered");
    EXPECT_TRUE(DesktopSession::WaitUntil(gone(helper), kAnswer)) << "the helper outlived its step";
  }
  const auto took = std::chrono::steady_clock::now() - walk;
  std::printf("%d round trips over a decoding picture took %lld ms\n", kRounds,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, kRoundTrips) << "the window waited on the decodes";

  ASSERT_TRUE(desktop.Key("Right"));
  const pid_t helper = stopHelper();
  ASSERT_GT(helper, 0);
  ASSERT_TRUE(desktop.WaitForWindow(viewer, "b.pfm - ", kAnswer));
  ASSERT_TRUE(desktop.CloseWithAltF4(viewer, window->id)) << desktop.SaveShot("decoding_close");
  EXPECT_EQ(desktop.WaitExit(viewer, kAnswer), 0) << "the close waited on the decode";
  EXPECT_TRUE(gone(helper)());
}

}  // namespace
