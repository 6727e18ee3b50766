/*
 * Checks the logging macros writing debug.log into a folder set per test. Covered are the line
 * prefix, UTF-8 output of wide text and paths, escaping of bytes that are not text, and level
 * filtering that skips argument evaluation. Also whole lines across threads, the log file choice,
 * FATAL aborting, and a macro named ERROR.
 */
#include "platform/base/logging.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LoggingTest : public ::testing::Test {
 protected:
  // Each test logs into a fresh temporary folder. TearDown resets the folder and levels, so later
  // tests start at INFO with verbosity 0.
  void SetUp() override { logging::SetLogFolder(dir_.path()); }
  void TearDown() override {
    logging::SetLogFolder({});
    logging::SetMinLogLevel(logging::LOG_INFO);
    logging::SetVlogLevel(0);
  }
  fs::path LogFile() const { return dir_.path() / "debug.log"; }

  lumo::test::ScopedTempDir dir_;
};

TEST_F(LoggingTest, LineCarriesTimeLevelFileAndLine) {
  EXPECT_EQ(logging::GetLogFilePath(), LogFile());
  // __LINE__ + 1 is the number of the LOG line, which the prefix must carry.
  const int line = __LINE__ + 1;
  LOG(ERROR) << "Invalid command line version: " << 12 << ' ' << std::hex << 255;
  auto lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 1u);
  const std::string& text = lines[0];
  EXPECT_NE(text.find(" ERROR logging_test.cpp:" + std::to_string(line) + "] "),
            std::string::npos) << text;
  EXPECT_NE(text.find("] Invalid command line version: 12 ff"), std::string::npos) << text;
  // "[YYYY-MM-DD HH:MM:SS.mmm "
  ASSERT_GE(text.size(), 25u);
  // Fixed timestamp positions: '[' at 0, '-' at 5 after a four-digit year, a space at 11 after the
  // date, '.' at 20 before the milliseconds.
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text[5], '-');
  EXPECT_EQ(text[11], ' ');
  EXPECT_EQ(text[20], '.');
}

TEST_F(LoggingTest, WideTextAndPathsAreUTF8AndLineBreaksStayInTheLine) {
  const std::wstring wide = L"\u56fe\u7247.jpg";
  LOG(WARNING) << wide << ' ' << L"\u00e9" << ' ' << wchar_t(L'\u20ac') << ' '
               << fs::path("/a b/c.png") << " forged\n[fake ERROR line";
  auto lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 1u);
  // The newline must be written as a backslash and an n, so the forged text cannot start a line of
  // its own.
  EXPECT_NE(lines[0].find("\xe5\x9b\xbe\xe7\x89\x87.jpg \xc3\xa9 \xe2\x82\xac /a b/c.png"
                          " forged\\n[fake ERROR line"),
            std::string::npos)
      << lines[0];
}

// Text from outside (a server's answer, a name on disk) reaches the log as
// UTF-8 text: what is not, and control characters, become \xNN.
TEST_F(LoggingTest, BytesThatAreNoTextAreWrittenEscaped) {
  const struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain and valid UTF-8", "a\xe5\x9b\xbe\xf0\x9f\x98\x80z", "a\xe5\x9b\xbe\xf0\x9f\x98\x80z"},
      {"stray bytes", "a\xff\xfe\x80z", "a\\xFF\\xFE\\x80z"},
      {"cut sequence", "a\xe5\x9bz", "a\\xE5\\x9Bz"},
      {"sequence at the end", "a\xe5\x9b", "a\\xE5\\x9B"},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"controls", std::string("t\tb\x1b[31mn\0d\x7f", 12), "t\\x09b\\x1B[31mn\\x00d\\x7F"},
      {"C1 control", "a\xc2\x85z", "a\\xC2\\x85z"},
      {"line breaks", "a\r\nb", "a\\r\\nb"},
      // Else a name holding "\xE9" would read as one holding the byte.
      {"backslash", "a\\xE9", "a\\x5CxE9"},
  };
  for (const auto& c : cases) {
    // Each case starts from a removed file with the folder set again, so it reads back only its
    // own line.
    fs::remove(LogFile());
    logging::SetLogFolder(dir_.path());
    LOG(WARNING) << "[" << c.in << "]";
    const auto lines = ReadLines(LogFile());
    ASSERT_EQ(lines.size(), 1u) << c.what;
    const std::string& line = lines[0];
    const size_t open = line.find("] [");
    ASSERT_NE(open, std::string::npos) << c.what;
    // Compares the text between '] [' and the last ']': open + 3 skips those three characters, and
    // the length also drops the final one.
    EXPECT_EQ(line.substr(open + 3, line.size() - open - 4), c.out) << c.what;
  }
}

// A name that is not UTF-8 is carried in wide text with each stray byte as
// U+DC00 + byte; the log writes that byte, not U+FFFD, so the line names
// the very file.
TEST_F(LoggingTest, WideNamesKeepTheirStrayBytes) {
  LOG(WARNING) << "[" << std::wstring(L"x\xDCE9.jpg \x00E9") << "]";
  const auto lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 1u);
  // The stray byte comes out in the same \xNN form as in the byte cases, beside the ordinary
  // character written as UTF-8.
  EXPECT_NE(lines[0].find("[x\\xE9.jpg \xc3\xa9]"), std::string::npos) << lines[0];
}

TEST_F(LoggingTest, LevelsFilterAndArgumentsOfSkippedLinesAreNotEvaluated) {
  // Each line that is skipped would call count; only the ERROR line may, so evaluated ends at 1.
  int evaluated = 0;
  auto count = [&] { return ++evaluated; };
  logging::SetMinLogLevel(logging::LOG_ERROR);
  LOG(INFO) << count();
  LOG(WARNING) << count();
  LOG_IF(ERROR, false) << count();
  VLOG(1) << count();
  DLOG(INFO) << count();
  LOG(ERROR) << "kept " << count();
  logging::SetMinLogLevel(logging::LOG_INFO);
  logging::SetVlogLevel(1);
  VLOG(1) << "SetProcessDpiAwareness succeeded.";
  // With the verbose level at 1, VLOG(2) stays off, so only the ERROR and VLOG(1) lines reach the
  // file.
  VLOG(2) << count();
  auto lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("ERROR"), std::string::npos);
  EXPECT_NE(lines[1].find(" VERBOSE1 "), std::string::npos) << lines[1];
  EXPECT_EQ(evaluated, 1);
}

TEST_F(LoggingTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LOG(INFO) << "thread " << t << " line " << i << " end";
    });
  for (auto& thread : threads) thread.join();
  auto lines = ReadLines(LogFile());
  // 8 threads of 200 lines make 1600. Each line must start with '[' and end with ' end', so no two
  // writes mix within a line.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  for (const auto& line : lines) {
    ASSERT_EQ(line.front(), '[') << line;
    ASSERT_EQ(line.substr(line.size() - 4), " end") << line;
  }
}

TEST(LogFileChoiceTest, BesideTheProgramWhenWritableElseStateFolder) {
  lumo::test::ScopedTempDir program;
  EXPECT_EQ(logging::ChooseLogFile(program.path()), program.path() / "debug.log");

  // A program folder that cannot take a file (even for root): it is missing.
  const fs::path state = fs::path(getenv("XDG_STATE_HOME")) / "LumoImagebox";
  // A missing program folder falls back to the XDG state folder, which ChooseLogFile creates; an
  // empty path does too.
  EXPECT_EQ(logging::ChooseLogFile(program.path() / "missing"), state / "debug.log");
  EXPECT_TRUE(fs::is_directory(state));
  EXPECT_EQ(logging::ChooseLogFile({}), state / "debug.log");

  // Without XDG_STATE_HOME the default under the home folder is used.
  const std::string saved = getenv("XDG_STATE_HOME");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(logging::ChooseLogFile(program.path() / "missing"),
            fs::path(getenv("HOME")) / ".local/state/LumoImagebox/debug.log");
  // The variable is restored for the tests that follow.
  setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

TEST(LogFileChoiceTest, DefaultFileIsBesideThisProgram) {
  logging::SetLogFolder({});
  // With no folder set, the log sits beside the running executable, found through /proc/self/exe.
  fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(logging::GetLogFilePath(), exe.parent_path() / "debug.log");
}

TEST_F(LoggingTest, FatalWritesItsLineThenAborts) {
  // The death test's child writes the line before aborting, and the parent then finds it in the
  // same file.
  EXPECT_DEATH(LOG(FATAL) << "cannot go on", "FATAL logging_test.cpp:[0-9]+\\] cannot go on");
  auto lines = ReadLines(LogFile());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("cannot go on"), std::string::npos);
}

// Some Windows-shaped headers define ERROR; the macros must not care.
#define ERROR 0
// ERROR expands to 0 here; the macros must still pick the error level and write both lines.
TEST_F(LoggingTest, WorksWhereErrorIsAMacro) {
  LOG(ERROR) << "still an error";
  LOG_IF(ERROR, true) << "and again";
  EXPECT_TRUE(LOG_IS_ON(ERROR));
  EXPECT_EQ(ReadLines(LogFile()).size(), 2u);
}
#undef ERROR

}  // namespace
