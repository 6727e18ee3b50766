// End to end: after the association, the desktop's own "open" starts the
// real launcher on a picture.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "formats/file_assoc.h"
#include "common/native_path.h"
#include "platform/base/logging.h"
#include "platform/win/shell/tests/fake_desktop.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "tests/support/test_env.h"

// Declared for posix_spawnp, so the child gets this process's environment, including the variables
// set with setenv.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);

// Starts a program found on PATH and polls every 20 ms until it ends. It returns the exit code, or
// -1 when the program cannot start, ends by a signal or outlives kBound, in which case it is
// killed.
int RunToEnd(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawnp takes non-const pointers, and args outlives the call, so the c_str pointers stay
  // valid.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so it is not left behind as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Rereads the whole log every 50 ms until it contains text, and returns false once kBound has
// passed.
bool WaitForText(const fs::path& log, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (lumo::test::ReadFileBytes(log).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void WritePicture(const fs::path& path) {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
      0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
      0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

TEST(FileAssocProcessTest, TheDesktopOpensAPictureInTheViewer) {
  const char* bin_dir = std::getenv("LUMO_BIN_DIR");
  ASSERT_NE(bin_dir, nullptr);
  const fs::path bin(bin_dir);
  ASSERT_TRUE(fs::exists(bin / "Imagebox"));
  lumo::test::UseSystemMimeDatabase();
  lumo::test::PrivateSessionBus bus;
  const std::string machine = (lumo::test::SandboxRoot() / "machine").string();
  // Set in this process before the association runs, and passed on to gio through environ.
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);
  const fs::path log = logging::ChooseLogFile(bin);
  ASSERT_FALSE(log.empty());

  LM::FileAssoc assoc(LM::FromNativePath(bin.string()), LM::FileAssoc::TextsFor(L"English"));
  ASSERT_TRUE(assoc.AssociateAll());

  lumo::test::ScopedTempDir pictures;
  // The space in the name makes the path reach the viewer through the desktop's open command, and
  // the log line must still show it whole.
  const fs::path picture = pictures.path() / "p q.png";
  WritePicture(picture);
  // The viewer's main window exits after one open request, so the run ends.
  setenv("LUMO_MAIN_FRAME_EXIT_AFTER", "1", 1);
  EXPECT_EQ(RunToEnd({"gio", "open", picture.string()}), 0);
  EXPECT_TRUE(WaitForText(log, "Open request kind 1: " + picture.string() + " opened"));
  // Unset so that later tests in this process do not inherit it.
  unsetenv("LUMO_MAIN_FRAME_EXIT_AFTER");
}

}  // namespace
