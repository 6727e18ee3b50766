// A program of a desktop scenario that crashes fails the scenario, however
// it was started, and its crash report leaves the folder beside the
// programs, where it would otherwise fail a later test: the viewer the
// session started, and one the desktop started and left (as a launcher
// started through the file manager's road does), both killed by SIGSEGV as
// a fault in a driver kills them.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using namespace std::chrono_literals;

// /proc/<pid>/stat, read with read(2): a process that ends meanwhile fails
// the read, which a stream would throw for.
std::string Stat(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[1024];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
}

// Children of this process named `name` (programs adopted as orphans).
std::vector<pid_t> ChildrenNamed(const std::string& name) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = Stat(std::atoi(entry.c_str()));
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    if (stat.substr(open + 1, close - open - 1) != name || stat[close + 2] == 'Z') continue;
    if (std::atol(stat.c_str() + close + 4) == getpid()) found.push_back(std::atoi(stat.c_str()));
  }
  return found;
}

bool Zombie(pid_t pid) {
  const std::string stat = Stat(pid);
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Ended so that how it ended can be read. /proc says 'Z' as soon as a
// process's first thread has ended, while its other threads (a crash's
// report writer, a core dump) may still be ending on a busy machine; only
// then can its parent, this process for an adopted one, read its end.
bool EndReadable(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
  return Zombie(pid);  // another's child: its parent reads it
}

class CrashSeen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    DesktopSession::WriteUserIni();
    picture_ = pictures_.path() / "crash.png";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(0xFF3060A0u);
    ASSERT_TRUE(image.save(QString::fromStdString(picture_.string()), "PNG"));
  }

  // Ends the session and gives what it reported.
  std::vector<std::string> StopReporting() {
    ::testing::TestPartResultArray reported;
    {
      ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
      desktop_.Stop();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < reported.size(); ++i) messages.push_back(reported.GetTestPartResult(i).message());
    return messages;
  }

  // Crashes the viewer `pid` and checks the session's stop says so, with
  // its report moved out of the programs' folder.
  void ExpectCrashSeen(pid_t pid) {
    ASSERT_TRUE(desktop_.WaitForWindow(pid, "crash.png")) << "the viewer shows no window";
    ASSERT_EQ(::kill(pid, SIGSEGV), 0);
    const fs::path dump = fs::path(std::getenv("LUMO_BIN_DIR")) / "dump";
    const std::string mark = "_" + std::to_string(pid) + "_";
    auto reportIn = [&](const fs::path& folder) {
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(mark) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(DesktopSession::WaitUntil([&] { return reportIn(dump); }, 30s))
        << "the crash trap wrote no report";
    EXPECT_TRUE(DesktopSession::WaitUntil([&] { return EndReadable(pid); }, 30s));
    const std::vector<std::string> reported = StopReporting();
    bool signal = false, report = false;
    for (const std::string& message : reported) {
      signal = signal || message.find(std::to_string(pid) + " ended by signal 11") != std::string::npos;
      report = report || message.find("crash report") != std::string::npos;
    }
    EXPECT_TRUE(signal) << testing::PrintToString(reported);
    EXPECT_TRUE(report) << testing::PrintToString(reported);
    EXPECT_FALSE(reportIn(dump)) << "the report stays where a later test takes it";
    EXPECT_TRUE(reportIn(fs::path(std::getenv("LUMO_BIN_DIR")).parent_path() / "artifacts" /
                         "crash_reports"));
  }

  DesktopOptions options_;
  DesktopSession desktop_;
  lumo::test::ScopedTempDir pictures_;
  fs::path picture_;
};

TEST_F(CrashSeen, AViewerTheSessionStartedThatCrashesFailsTheTest) {
  const pid_t viewer = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture_.string()});
  ASSERT_GT(viewer, 0);
  ExpectCrashSeen(viewer);
}

TEST_F(CrashSeen, AViewerTheDesktopStartedAndLeftThatCrashesFailsTheTest) {
  const std::string program = (fs::path(std::getenv("LUMO_BIN_DIR")) / "Imagebox").string();
  // The launcher ends at once, leaving the viewer to run on.
  const auto launched = lumo::test::RunCapture(
      {"sh", "-c", "\"$0\" --FastOpen=\"$1\" >/dev/null 2>&1 &", program, picture_.string()});
  ASSERT_TRUE(launched);
  std::vector<pid_t> adopted;
  ASSERT_TRUE(DesktopSession::WaitUntil(
      [&] { return !(adopted = ChildrenNamed("Imagebox")).empty(); }, 30s))
      << "the viewer was not adopted by the test";
  ASSERT_EQ(adopted.size(), 1u);
  ExpectCrashSeen(adopted.front());
}

}  // namespace
