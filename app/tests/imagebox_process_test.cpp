// The viewer started for real, twice: the launcher loads libFramework.so and
// runs it under the offscreen platform; the first opens its picture, a second
// start hands its picture to the first and exits; the first then exits (its
// main window is told to after a number of open requests) and ends with no
// thread left but its own.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace {

using lumo::test::StartProcess;
using lumo::test::WaitProcess;

namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);

fs::path ProgramFolder() {
  const char* folder = std::getenv("LUMO_BIN_DIR");
  return folder ? fs::path(folder) : fs::path();
}

// The debug.log lines the process `pid` wrote.
std::vector<std::string> LogLines(const fs::path& log, pid_t pid) {
  std::ifstream in = lumo::test::OpenLogOfThisRun(log);
  const std::string tag = " " + std::to_string(pid) + ":";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.find(tag) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : lines) count += line.find(text) != std::string::npos;
  return count;
}

// The lines that tell how the process ended (threads left, decodes left),
// for a failure's message.
std::string EndLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    if (line.find("Viewer ") != std::string::npos || line.find("Waited ") != std::string::npos)
      text += line + "\n";
  return text;
}

bool WaitForLine(const fs::path& log, pid_t pid, const std::string& text, size_t count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (CountContaining(LogLines(log, pid), text) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void WritePicture(const fs::path& path) {
  // A 1x1 PNG: enough for the render library to open it.
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
      0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
      0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

TEST(ImageboxProcessTest, SecondStartReachesTheFirstWhichThenEndsCleanly) {
  const fs::path bin = ProgramFolder();
  const fs::path launcher = bin / "Imagebox";
  ASSERT_TRUE(fs::exists(launcher)) << launcher;
  ASSERT_TRUE(fs::exists(bin / "libFramework.so"));
  const std::string machine = (lumo::test::SandboxRoot() / "machine").string();
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);
  const fs::path log = logging::ChooseLogFile(bin);
  ASSERT_FALSE(log.empty());

  lumo::test::ScopedTempDir pictures;
  const fs::path a = pictures.path() / "a.png";
  const fs::path b = pictures.path() / "b.png";
  const fs::path notes = pictures.path() / "notes.txt";
  WritePicture(a);
  WritePicture(b);
  std::ofstream(notes) << "not a picture";

  // Kind 1 (its own a.png), kind 2 (notes.txt, refused) and kind 2 (b.png)
  // make three requests.
  setenv("LUMO_MAIN_FRAME_EXIT_AFTER", "3", 1);
  const pid_t first = StartProcess({launcher.string(), "--FastOpen=" + a.string()});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForLine(log, first, "Open request kind 1: " + a.string() + " opened"));

  // An unsupported file is handed over all the same: the first window says
  // why it refuses it, keeps its picture and comes forward.
  const pid_t unsupported = StartProcess({launcher.string(), "--FastOpen=" + notes.string()});
  EXPECT_EQ(WaitProcess(unsupported), 0);
  EXPECT_TRUE(WaitForLine(log, first, "Open request kind 2: " + notes.string() + " not opened"));
  EXPECT_TRUE(WaitForLine(log, first, "restored and raised"));

  const pid_t second = StartProcess({launcher.string(), "-FastOpen=" + b.string()});
  EXPECT_EQ(WaitProcess(second), 0);
  EXPECT_EQ(WaitProcess(first), 0);
  unsetenv("LUMO_MAIN_FRAME_EXIT_AFTER");

  const std::vector<std::string> first_lines = LogLines(log, first);
  EXPECT_EQ(CountContaining(first_lines, "Main window shown"), 1u);
  EXPECT_EQ(CountContaining(first_lines, "Open request kind 2: " + b.string() + " opened"), 1u);
  EXPECT_EQ(CountContaining(first_lines, "Open request kind 2"), 2u);
  EXPECT_EQ(CountContaining(first_lines, "Open of " + notes.string() + " refused"), 1u);
  EXPECT_EQ(CountContaining(first_lines, "Viewer ended with 0 threads running"), 1u)
      << EndLines(first_lines);
  // Later starts build no window and leave no thread behind either.
  for (pid_t later : {unsupported, second}) {
    const std::vector<std::string> lines = LogLines(log, later);
    EXPECT_EQ(CountContaining(lines, "Main window shown"), 0u);
    EXPECT_EQ(CountContaining(lines, "Viewer ended with 0 threads running"), 1u) << EndLines(lines);
  }
}

// A system that refuses every new thread: the viewer gives up while it
// builds its window, takes apart what it made in order, says so in its exit
// code and leaves the single instance to the next start.
TEST(ImageboxProcessTest, StartWithoutThreadsEndsCleanlyAndSaysSo) {
  const fs::path bin = ProgramFolder();
  const fs::path launcher = bin / "Imagebox";
  ASSERT_TRUE(fs::exists(launcher)) << launcher;
  const std::string machine = (lumo::test::SandboxRoot() / "machine").string();
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);
  const fs::path log = logging::ChooseLogFile(bin);
  ASSERT_FALSE(log.empty());
  lumo::test::ScopedTempDir pictures;
  const fs::path a = pictures.path() / "a.png";
  WritePicture(a);

  setenv("LD_PRELOAD", REFUSE_THREADS_PATH, 1);
  const pid_t refused = StartProcess({launcher.string(), "--FastOpen=" + a.string()});
  unsetenv("LD_PRELOAD");
  ASSERT_GT(refused, 0);
  EXPECT_EQ(WaitProcess(refused), 1) << "ended by a signal, hung, or reported success";
  const std::vector<std::string> lines = LogLines(log, refused);
  EXPECT_EQ(CountContaining(lines, "The viewer could not start"), 1u);
  EXPECT_EQ(CountContaining(lines, "Main window shown"), 0u);
  EXPECT_EQ(CountContaining(lines, "Viewer ended with 0 threads running"), 1u) << EndLines(lines);

  // The next start is a first instance of its own and opens its picture.
  setenv("LUMO_MAIN_FRAME_EXIT_AFTER", "1", 1);
  const pid_t next = StartProcess({launcher.string(), "--FastOpen=" + a.string()});
  unsetenv("LUMO_MAIN_FRAME_EXIT_AFTER");
  EXPECT_EQ(WaitProcess(next), 0);
  EXPECT_EQ(CountContaining(LogLines(log, next), "Open request kind 1: " + a.string() + " opened"),
            1u);
}

// What the window showed last, as the test hook logged it: the path and the
// window title after it.
std::string LastShown(const std::vector<std::string>& lines) {
  const std::string tag = "Test hook: showing ";
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const size_t at = line->find(tag);
    if (at != std::string::npos) return line->substr(at + tag.size());
  }
  return {};
}

// A start with a.png, Right typed into the window, a second start with c.png:
// the one window ends showing c.png, and its title names it.
TEST(ImageboxProcessTest, BrowsesAndTakesTheSecondStartsPicture) {
  const fs::path bin = ProgramFolder();
  const fs::path launcher = bin / "Imagebox";
  ASSERT_TRUE(fs::exists(launcher)) << launcher;
  const std::string machine = (lumo::test::SandboxRoot() / "machine").string();
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);
  const fs::path log = logging::ChooseLogFile(bin);
  ASSERT_FALSE(log.empty());

  lumo::test::ScopedTempDir pictures;
  for (const char* name : {"a.png", "b.png", "c.png"}) WritePicture(pictures.path() / name);
  const fs::path a = pictures.path() / "a.png";
  const fs::path b = pictures.path() / "b.png";
  const fs::path c = pictures.path() / "c.png";

  setenv("LUMO_MAIN_FRAME_EXIT_AFTER", "2", 1);
  setenv("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Right", 1);
  const pid_t first = StartProcess({launcher.string(), "--FastOpen=" + a.string()});
  unsetenv("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForLine(log, first, "Test hook: showing " + a.string() + "; title a.png"));
  ASSERT_TRUE(WaitForLine(log, first, "Test hook: showing " + b.string() + "; title b.png"));

  const pid_t second = StartProcess({launcher.string(), "--FastOpen=" + c.string()});
  EXPECT_EQ(WaitProcess(second), 0);
  EXPECT_EQ(WaitProcess(first), 0);
  unsetenv("LUMO_MAIN_FRAME_EXIT_AFTER");

  const std::vector<std::string> lines = LogLines(log, first);
  EXPECT_EQ(CountContaining(lines, "Open request kind 2: " + c.string() + " opened"), 1u);
  EXPECT_EQ(LastShown(lines).rfind(c.string() + "; title c.png", 0), 0u) << LastShown(lines);
  EXPECT_EQ(CountContaining(lines, "Main window shown"), 1u);
}

// The index of the first line at or after `from` containing the text; the
// line count when there is none.
size_t FindLine(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return i;
  }
  return lines.size();
}

fs::path SandboxFolder(const char* variable) {
  const char* folder = std::getenv(variable);
  return folder ? fs::path(folder) : fs::path();
}

// A start with a.png of a folder a-d: the Delete key, then the context
// menu's delete and the application menu's English. a and b go to the
// trash and the window shows c; a second start with d.png then shows d, and
// the language was saved.
TEST(ImageboxProcessTest, DeletesByKeyAndMenuThenSwitchesToEnglish) {
  const fs::path bin = ProgramFolder();
  const fs::path launcher = bin / "Imagebox";
  ASSERT_TRUE(fs::exists(launcher)) << launcher;
  const std::string machine = (lumo::test::SandboxRoot() / "machine").string();
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);
  const fs::path log = logging::ChooseLogFile(bin);
  ASSERT_FALSE(log.empty());
  const fs::path data = SandboxFolder("XDG_DATA_HOME");
  const fs::path config = SandboxFolder("XDG_CONFIG_HOME");
  ASSERT_FALSE(data.empty());
  ASSERT_FALSE(config.empty());

  lumo::test::ScopedTempDir pictures;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) WritePicture(pictures.path() / name);
  const fs::path a = pictures.path() / "a.png";
  const fs::path c = pictures.path() / "c.png";
  const fs::path d = pictures.path() / "d.png";

  setenv("LUMO_MAIN_FRAME_EXIT_AFTER", "2", 1);
  setenv("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Delete,Menu:13,AppMenu:52", 1);
  const pid_t first = StartProcess({launcher.string(), "--FastOpen=" + a.string()});
  unsetenv("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN");
  ASSERT_GT(first, 0);
  // Not an assertion: the second start below ends the first either way.
  EXPECT_TRUE(WaitForLine(log, first, "Test hook: showing " + c.string() + ";"));

  const pid_t second = StartProcess({launcher.string(), "--FastOpen=" + d.string()});
  EXPECT_EQ(WaitProcess(second), 0);
  EXPECT_EQ(WaitProcess(first), 0);
  unsetenv("LUMO_MAIN_FRAME_EXIT_AFTER");

  const std::vector<std::string> lines = LogLines(log, first);
  const size_t shownC = FindLine(lines, "Test hook: showing " + c.string() + ";");
  EXPECT_LT(shownC, lines.size());
  EXPECT_LT(FindLine(lines, "Test hook: showing " + d.string() + ";", shownC), lines.size());
  for (const char* name : {"a.png", "b.png"}) {
    EXPECT_FALSE(fs::exists(pictures.path() / name)) << name;
    EXPECT_TRUE(fs::exists(data / "Trash" / "files" / name)) << name;
  }
  for (const char* name : {"c.png", "d.png"}) {
    EXPECT_TRUE(fs::exists(pictures.path() / name)) << name;
    EXPECT_FALSE(fs::exists(data / "Trash" / "files" / name)) << name;
  }
  std::ifstream ini(config / "LumoImageboxUser" / "LumoImageboxUser.ini");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("SelectLangType=English"), std::string::npos) << text.str();
}

}  // namespace
