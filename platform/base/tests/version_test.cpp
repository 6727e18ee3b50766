/*
 * Checks Version parsing and ordering. Only dot-separated decimal parts from 0 to 65535 are valid,
 * with no sign, space, empty part or leading zero, and an invalid text gives an empty GetString.
 * Comparison pads the shorter version with zeros. Any invalid version ranks below every valid one
 * and equal to any other invalid one.
 */
#include "platform/base/version.h"

#include <gtest/gtest.h>

namespace {

using base::Version;

TEST(VersionTest, Validity) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"1.0.1.2003", true}, {"0", true},      {"65535.0", true}, {"2.0.0.1", true},
      {"", false},          {"1..2", false},  {"1.02", false},   {"+1", false},
      {"70000", false},     {"65536", false}, {"1.", false},     {".1", false},
      {" 1", false},        {"1 ", false},    {"-1", false},     {"1.a", false},
      {"00", false},        {"999999999999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Version(c.text).IsValid(), c.valid) << c.text;
  EXPECT_EQ(Version("1.0.1.2003").GetString(), "1.0.1.2003");
  EXPECT_EQ(Version("1.02").GetString(), "");
}

TEST(VersionTest, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.0.1.2003", "1.0.1.2003", 0}, {"1.0", "1.0.0.0", 0},   {"1.0.1", "1.0.0.9", 1},
      {"2", "10", -1},                 {"1.9.9", "1.10", -1},   {"1.0.0.1", "1", 1},
      {"junk", "0", -1},               {"junk", "also junk", 0}, {"0", "", 1},
  };
  // Each case is checked in both directions, so the comparison must be antisymmetric.
  for (const Case& c : cases) {
    EXPECT_EQ(Version(c.a).CompareTo(Version(c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(Version(c.b).CompareTo(Version(c.a)), -c.expected) << c.b << " vs " << c.a;
  }
  EXPECT_TRUE(Version("1.2") < Version("1.10"));
  EXPECT_TRUE(Version("1.2") == Version("1.2.0"));
}

}  // namespace
