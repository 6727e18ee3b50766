/*
 * Checks CommandLine parsing: one- or two-dash switches, names matched in any case, values after
 * the first '=', the '--' terminator, loose arguments, UTF-8 decoded to wide text, and the process
 * line that is set only once.
 */
#include "platform/base/command_line.h"

#include <gtest/gtest.h>

namespace {

using base::CommandLine;

// One parse case: the arguments after the program, the switch looked up, and whether it is found
// and with what value.
struct SwitchCase {
  std::vector<std::string> args;  // after the program
  std::string name;
  bool present;
  std::string value;
};

class CommandLineSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(CommandLineSwitchTest, FindsSwitchAndValue) {
  const SwitchCase& c = GetParam();
  std::vector<std::string> argv{"/opt/lumo/Imagebox"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  CommandLine line(argv);
  EXPECT_EQ(line.HasSwitch(c.name), c.present);
  EXPECT_EQ(line.GetSwitchValueASCII(c.name), c.value);
}

// Cases include lookups in both directions of letter case and a bare switch with an empty value.
// Others must find no switch: a lone dash, '--' itself, or an empty name.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineSwitchTest,
    ::testing::Values(
        SwitchCase{{"--FastOpen=/a.jpg"}, "FastOpen", true, "/a.jpg"},
        SwitchCase{{"-FastOpen=/a.jpg"}, "FastOpen", true, "/a.jpg"},
        SwitchCase{{"-FASTOPEN=/a.jpg"}, "fastopen", true, "/a.jpg"},
        SwitchCase{{"--fastopen"}, "FastOpen", true, ""},
        SwitchCase{{"--FastOpen="}, "FastOpen", true, ""},
        // The value is everything after the first "=", spaces and quotes kept.
        SwitchCase{{"--FastOpen=/home/u/my pics/a=b.jpg"}, "FastOpen", true,
                   "/home/u/my pics/a=b.jpg"},
        SwitchCase{{"--FastOpen=\"/x y.jpg\""}, "FastOpen", true, "\"/x y.jpg\""},
        // A later repetition wins.
        SwitchCase{{"--dump=1", "--DUMP=2"}, "dump", true, "2"},
        // "/" starts a path, not a switch.
        SwitchCase{{"/home/u/x.jpg"}, "home", false, ""},
        SwitchCase{{"/dump"}, "dump", false, ""},
        // After "--" nothing is a switch.
        SwitchCase{{"--", "--dump"}, "dump", false, ""},
        SwitchCase{{"--", "--"}, "-", false, ""},
        SwitchCase{{"-"}, "-", false, ""},
        SwitchCase{{"--=x"}, "", false, ""},
        SwitchCase{{}, "dump", false, ""}));

TEST(CommandLineTest, LooseArgumentsKeepOrderAndText) {
  CommandLine line({"prog", "/home/u/a.jpg", "--recover-version=2.0.0.1", "-", "--",
                    "--not-a-switch", "/b c.png"});
  // '-' and everything after '--' stay loose arguments, in order. The switch before '--' is still
  // found by its name in another case.
  EXPECT_EQ(line.GetArgsUTF8(),
            (CommandLine::StringVector{"/home/u/a.jpg", "-", "--not-a-switch", "/b c.png"}));
  EXPECT_EQ(line.GetSwitchValueASCII("RECOVER-VERSION"), "2.0.0.1");
  EXPECT_EQ(line.GetProgram(), std::filesystem::path("prog"));
}

TEST(CommandLineTest, WideValuesAreDecodedFromUTF8) {
  CommandLine line({"prog", "--FastOpen=/\xe5\x9b\xbe/\xc3\xa9.jpg", "\xe2\x82\xac"});
  // The switch value and the loose argument both come back as the wide form of their UTF-8 bytes.
  EXPECT_EQ(line.GetSwitchValueNative("fastopen"), L"/\u56fe/\u00e9.jpg");
  EXPECT_EQ(line.GetArgs(), std::vector<std::wstring>{L"\u20ac"});
}

TEST(CommandLineTest, ProcessLineIsSetOnceAndFallsBackToProc) {
  CommandLine::Reset();
  // Without Init the real arguments of this test program are read.
  EXPECT_FALSE(CommandLine::ForCurrentProcess()->argv().empty());

  CommandLine::Reset();
  const char* first[] = {"prog", "--FastOpen=/a.jpg"};
  const char* second[] = {"prog", "--other"};
  // The first Init wins; a second one returns false and leaves the first line in place.
  EXPECT_TRUE(CommandLine::Init(2, first));
  EXPECT_FALSE(CommandLine::Init(2, second));
  EXPECT_TRUE(CommandLine::ForCurrentProcess()->HasSwitch("fastopen"));
  EXPECT_FALSE(CommandLine::ForCurrentProcess()->HasSwitch("other"));
  CommandLine::Reset();
}

TEST(CommandLineTest, NullArgvIsEmpty) {
  // A zero count with null argv gives an empty line with no program.
  CommandLine line(0, nullptr);
  EXPECT_TRUE(line.argv().empty());
  EXPECT_TRUE(line.GetSwitches().empty());
  EXPECT_TRUE(line.GetProgram().empty());
}

}  // namespace
