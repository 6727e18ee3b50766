/*
 * Tests the signal-safe text builder and the crash report writer. The builder formats decimals,
 * hex and UTC times into a fixed buffer and drops whatever does not fit. The writer refuses when
 * there is no folder it can write. The last test writes once to learn the name the writer picks,
 * plants a report and a ".part" file under that name, then writes again and checks that both
 * planted files stay untouched.
 */
#include "platform/crashtrap/crash_report_writer.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace LM::crashtrap {
namespace {

TEST(SignalSafeText, NumbersAndUtcTimes) {
  struct Case {
    int64_t seconds;
    const char* full;
    const char* compact;
  } times[] = {
      {0, "1970-01-01 00:00:00", "19700101-000000"},
      {951782400, "2000-02-29 00:00:00", "20000229-000000"},
      {1709251199, "2024-02-29 23:59:59", "20240229-235959"},
      {4102444799, "2099-12-31 23:59:59", "20991231-235959"},
      {-1, "1969-12-31 23:59:59", "19691231-235959"},
  };
  for (const Case& c : times) {
    char a[64], b[64];
    // Each time gets its own buffer because one text holds one result. The cases cover the epoch,
    // two leap days, a far date and a negative second, which must land on the day before the
    // epoch.
    EXPECT_STREQ(CSignalSafeText(a, sizeof a).AddUtcTime(c.seconds, false).c_str(), c.full);
    EXPECT_STREQ(CSignalSafeText(b, sizeof b).AddUtcTime(c.seconds, true).c_str(), c.compact);
  }

  char buffer[128];
  CSignalSafeText text(buffer, sizeof buffer);
  // INT64_MIN is the one value whose magnitude does not fit in int64_t, so it tests sign handling
  // at the edge.
  text.AddDecimal(0).Add(" ").AddDecimal(-42).Add(" ").AddDecimal(INT64_MIN).Add(" ");
  // The expected text shows that hex is padded to sixteen digits after "0x".
  text.AddHex(0xdeadbeef);
  EXPECT_STREQ(text.c_str(), "0 -42 -9223372036854775808 0x00000000deadbeef");
}

TEST(SignalSafeText, DropsWhatDoesNotFit) {
  char buffer[8];
  CSignalSafeText text(buffer, sizeof buffer);
  // An 8-byte buffer keeps 7 characters plus the terminator. "version: " is cut to "version", and
  // the number after it is dropped whole, not written in part.
  text.Add("version: ").AddDecimal(123);
  EXPECT_STREQ(text.c_str(), "version");
  EXPECT_EQ(text.size(), 7u);
}

TEST(CrashReport, NoFolderNoFile) {
  // An empty folder and a folder that does not exist both make the write fail. FatalSignalName
  // falls back to "signal" for a signal it does not name.
  EXPECT_FALSE(WriteCrashReport("", "1.0", SIGSEGV, nullptr, nullptr));
  EXPECT_FALSE(WriteCrashReport("/nonexistent-folder/", "1.0", SIGSEGV, nullptr, nullptr));
  EXPECT_STREQ(FatalSignalName(SIGFPE), "SIGFPE");
  EXPECT_STREQ(FatalSignalName(SIGTERM), "signal");
}

// Reports appear whole under their final name and never replace one that is
// there: a planted report of every name the writer could pick this second
// stays as it was, and a planted ".part" of the first name is not reused.
TEST(CrashReport, PublishedWholeBesideExistingReports) {
  namespace fs = std::filesystem;
  lumo::test::ScopedTempDir dir;
  const std::string folder = dir.path().string() + "/";
  // This first write only shows which file name the writer chooses; that name is then taken by a
  // planted report and a planted part.
  ASSERT_TRUE(WriteCrashReport(folder.c_str(), "9.9", SIGSEGV, nullptr, nullptr));
  std::set<std::string> first;
  for (const auto& entry : fs::directory_iterator(dir.path())) first.insert(entry.path().filename());
  ASSERT_EQ(first.size(), 1u);
  const std::string name = *first.begin();
  std::ofstream(dir.path() / name, std::ios::trunc) << "older report";
  std::ofstream(dir.path() / (name + ".part")) << "someone else's part";

  ASSERT_TRUE(WriteCrashReport(folder.c_str(), "9.9", SIGSEGV, nullptr, nullptr));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
  EXPECT_EQ(names.size(), 3u);  // the old report, the planted part, one new report
  std::ifstream old(dir.path() / name);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "older report");
  for (const std::string& n : names) {
    if (n == name || n == name + ".part") continue;
    // The new report must take some other ".dmp" name and still be a full report, memory map
    // section included.
    EXPECT_EQ(n.substr(n.size() - 4), ".dmp");
    std::ifstream report(dir.path() / n);
    const std::string text(std::istreambuf_iterator<char>(report), {});
    EXPECT_NE(text.find("maps:\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace LM::crashtrap
