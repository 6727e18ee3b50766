#include "platform/crashtrap/crash_report_writer.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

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
    EXPECT_STREQ(CSignalSafeText(a, sizeof a).AddUtcTime(c.seconds, false).c_str(), c.full);
    EXPECT_STREQ(CSignalSafeText(b, sizeof b).AddUtcTime(c.seconds, true).c_str(), c.compact);
  }

  char buffer[128];
  CSignalSafeText text(buffer, sizeof buffer);
  text.AddDecimal(0).Add(" ").AddDecimal(-42).Add(" ").AddDecimal(INT64_MIN).Add(" ");
  text.AddHex(0xdeadbeef);
  EXPECT_STREQ(text.c_str(), "0 -42 -9223372036854775808 0x00000000deadbeef");
}

TEST(SignalSafeText, DropsWhatDoesNotFit) {
  char buffer[8];
  CSignalSafeText text(buffer, sizeof buffer);
  text.Add("version: ").AddDecimal(123);
  EXPECT_STREQ(text.c_str(), "version");
  EXPECT_EQ(text.size(), 7u);
}

TEST(CrashReport, NoFolderNoFile) {
  EXPECT_FALSE(WriteCrashReport("", "1.0", SIGSEGV, nullptr, nullptr));
  EXPECT_FALSE(WriteCrashReport("/nonexistent-folder/", "1.0", SIGSEGV, nullptr, nullptr));
  EXPECT_STREQ(FatalSignalName(SIGFPE), "SIGFPE");
  EXPECT_STREQ(FatalSignalName(SIGTERM), "signal");
}

}  // namespace
}  // namespace LM::crashtrap
