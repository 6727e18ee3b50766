/*
 * Table-driven check of HasDumpSwitch. Each case's arguments follow a fixed program path, as in a
 * real argv, and the expected answers cover the dash forms, letter case, "=value", near-miss
 * names, a bare word, a slash prefix and "--" ending the switches.
 */
#include "crashupload/dump_switch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct DumpSwitchCase {
  std::vector<const char*> args;  // after the program
  bool dump;
};

class DumpSwitchTest : public ::testing::TestWithParam<DumpSwitchCase> {};

TEST_P(DumpSwitchTest, ReadsTheSwitchLikeTheOtherPrograms) {
  // The first element stands for the program and is never read as a switch.
  std::vector<const char*> argv{"/opt/lumo/Lumofault"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  EXPECT_EQ(internal::HasDumpSwitch(static_cast<int>(argv.size()), argv.data()), GetParam().dump);
}

// "--dump=0" still counts as asked, because the value is never read.
INSTANTIATE_TEST_SUITE_P(
    Forms, DumpSwitchTest,
    ::testing::Values(DumpSwitchCase{{"--dump"}, true}, DumpSwitchCase{{"-dump"}, true},
                      DumpSwitchCase{{"--DUMP"}, true}, DumpSwitchCase{{"-Dump"}, true},
                      DumpSwitchCase{{"--dump=1"}, true}, DumpSwitchCase{{"--Dump="}, true},
                      DumpSwitchCase{{"--verbose", "--dump=0"}, true},
                      DumpSwitchCase{{}, false}, DumpSwitchCase{{"dump"}, false},
                      DumpSwitchCase{{"/dump"}, false}, DumpSwitchCase{{"--dumps"}, false},
                      DumpSwitchCase{{"--dum"}, false}, DumpSwitchCase{{"---dump"}, false},
                      DumpSwitchCase{{"--", "--dump"}, false},
                      DumpSwitchCase{{"--version"}, false}));

}  // namespace
