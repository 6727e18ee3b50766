/*
 * Tests the command-line launcher. CommandLineToArgs turns one Windows-style command line into an
 * argument vector, and SpawnCommandLine starts the result directly, with no shell, and returns an
 * errno-style code; RunCommandLine and LaunchProcess build on the same start. The child programs
 * are small sh scripts written into a temporary folder. The argument dumper writes NUL-separated
 * arguments to a .part file and renames it, so once its output file exists it is complete and
 * WaitFor can poll for it. Further tests check that the library reaps its children, that only the
 * standard handles are inherited, and that .exe names find scripts without the ending.
 */
#include "common/process_launch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/native_path.h"
#include "common/system_settings.h"
#include "common/tests/process_test_support.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using lm_process_test::ReadAll;
using lm_process_test::Quoted;
using lm_process_test::WaitFor;
using lm_process_test::Wide;

// Splits at each NUL and keeps empty parts, so "a\0\0b\0" gives "a", "", "b". Text after the last
// NUL is dropped, which fits the dumper because printf ends every argument with a NUL.
std::vector<std::string> SplitAtNul(const std::string& bytes) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : bytes) {
    if (c == '\0') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

// A program that writes the arguments after its first into the file named by
// its first, NUL-separated, appearing at once when complete.
fs::path WriteArgDumper(const fs::path& folder, const std::string& name = "argdump") {
  // Folder names may hold blanks or shell syntax, and the tests use this to show that quoting
  // survives the start.
  fs::create_directories(folder);
  fs::path script = folder / name;
  std::ofstream(script) << "#!/bin/sh\nout=\"$1\"; shift\n"
                           "printf '%s\\0' \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// A child that ended but was not collected keeps its /proc entry as a zombie.
bool IsCollected(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

TEST(CommandLineToArgs, FollowsTheWindowsRules) {
  // Backslashes are literal unless a quote follows. 2n of them before a quote give n, and the
  // quote opens or closes quoting. 2n+1 give n plus a literal quote, so a\"b yields a"b. A doubled
  // quote inside quotes gives one quote, and an embedded NUL ends the line.
  const struct {
    std::wstring line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"\"/opt/my apps/prog\" -open", {L"/opt/my apps/prog", L"-open"}},
      {L"pro\"g ra\"m x", {L"prog ram", L"x"}},
      {L"C:\\Tools\\p.exe a", {L"C:\\Tools\\p.exe", L"a"}},
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\\\\b", {L"p", L"a\\\\b"}},
      {L"p a\\\"b", {L"p", L"a\"b"}},
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
      {L"p \"a\\\\\" b", {L"p", L"a\\", L"b"}},
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},
      {L"p \"\" x", {L"p", L"", L"x"}},
      {L"p \"open", {L"p", L"open"}},
      {L"  p \t a\t  b  ", {L"p", L"a", L"b"}},
      {L"p $(x); `y` | z", {L"p", L"$(x);", L"`y`", L"|", L"z"}},
      {std::wstring(L"p a\0b", 5), {L"p", L"a"}},
      {L"", {}},
      {L"   ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LM::CommandLineToArgs(c.line), c.args) << LM::ToNativeText(c.line);
  }
}

TEST(SpawnCommandLine, ArgumentsReachTheChildLiterallyWithoutAShell) {
  lumo::test::ScopedTempDir temp;
  // The dumper sits in a folder whose name contains command substitution. If anything passed the
  // line through a shell, a file named pwned would appear in the temp folder or the working
  // folder.
  fs::path dumper = WriteArgDumper(temp.path() / "my tools $(touch pwned);");
  fs::path out = temp.path() / "out";
  std::wstring line = Quoted(dumper) + L" " + Quoted(out) +
                      L" \"two words\" \"$(touch pwned);\" back\\slash \"say \\\"hi\\\"\" %PATH% * 中文";
  pid_t pid = 0;
  ASSERT_EQ(LM::SpawnCommandLine(line, &pid), 0);
  EXPECT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
  EXPECT_EQ(SplitAtNul(ReadAll(out)),
            (std::vector<std::string>{"two words", "$(touch pwned);", "back\\slash", "say \"hi\"",
                                      "%PATH%", "*", "中文"}));
  EXPECT_FALSE(fs::exists(temp.path() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  // The child is collected by the library, not left as a zombie for the caller.
  EXPECT_TRUE(WaitFor([&] { return IsCollected(pid); }));
}

TEST(SpawnCommandLine, ManyChildrenAreAllReaped) {
  lumo::test::ScopedTempDir temp;
  fs::path dumper = WriteArgDumper(temp.path());
  std::vector<pid_t> pids;
  // Eight children are started back to back. Each must leave /proc, which shows the library
  // collects every one of them.
  for (int i = 0; i < 8; ++i) {
    pid_t pid = 0;
    ASSERT_EQ(LM::SpawnCommandLine(Quoted(dumper) + L" " + Quoted(temp.path() / std::to_string(i)),
                                   &pid),
              0);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    EXPECT_TRUE(WaitFor([&] { return IsCollected(pid); })) << pid;
  }
}

TEST(SpawnCommandLine, ReportsWhyAProgramCannotStart) {
  lumo::test::ScopedTempDir temp;
  fs::path plain = temp.WriteFile("not-executable", "#!/bin/sh\n");
  // An empty program, quoted or not, gives EINVAL. A path or bare name that resolves nowhere gives
  // ENOENT. A file without execute permission and a folder both give EACCES.
  const struct {
    std::wstring line;
    int error;
  } cases[] = {
      {L"", EINVAL},
      {L"\"\" arg", EINVAL},
      {Quoted(temp.path() / "missing"), ENOENT},
      {L"no-such-program-anywhere-here --x", ENOENT},
      {Quoted(plain), EACCES},
      {Quoted(temp.path()), EACCES},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LM::SpawnCommandLine(c.line), c.error) << LM::ToNativeText(c.line);
  }
}

TEST(SpawnCommandLine, ExeNamesFindTheProgramWithoutTheEnding) {
  lumo::test::ScopedTempDir temp;
  fs::path dumper = WriteArgDumper(temp.path(), "Lumotool");
  fs::path out = temp.path() / "out";
  // The script is written without the .exe ending, so the start succeeds only if the lookup drops
  // the ending.
  ASSERT_EQ(LM::SpawnCommandLine(Quoted(temp.path() / "Lumotool.exe") + L" " + Quoted(out) + L" -open"),
            0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
  EXPECT_EQ(SplitAtNul(ReadAll(out)), std::vector<std::string>{"-open"});
}

TEST(SpawnCommandLine, OnlyTheStandardHandlesAreInherited) {
  lumo::test::ScopedTempDir temp;
  fs::path checker = temp.path() / "fdcheck";
  // The checker records whether descriptor 47 and standard output are open in its own process.
  std::ofstream(checker) << "#!/bin/sh\nif [ -e /proc/$$/fd/47 ]; then r=open; else r=closed; fi\n"
                            "if [ -e /proc/$$/fd/1 ]; then r=\"$r,stdout\"; fi\n"
                            "printf %s \"$r\" > \"$1.part\" && mv \"$1.part\" \"$1\"\n";
  fs::permissions(checker, fs::perms::owner_all);
  // F_DUPFD picks the lowest free descriptor at or above 47. The assert makes sure the parent
  // really holds a non-standard descriptor at exactly 47.
  int inherited = fcntl(STDERR_FILENO, F_DUPFD, 47);
  ASSERT_EQ(inherited, 47);
  fs::path out = temp.path() / "out";
  int started = LM::SpawnCommandLine(Quoted(checker) + L" " + Quoted(out));
  // The descriptor is closed before any assertion can return early, so it never outlives this
  // test.
  close(inherited);
  ASSERT_EQ(started, 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
  EXPECT_EQ(ReadAll(out), "closed,stdout");
}

TEST(RunCommandLine, StartsProgramsFromPathWithLongQuotedArguments) {
  lumo::test::ScopedTempDir temp;
  fs::path folder = temp.path();
  // Six components of 200 letters plus a shell-like suffix make a path of more than 1100
  // characters, which the assert below checks.
  for (int i = 0; i < 6; ++i) folder /= std::string(200, static_cast<char>('a' + i)) + " $(x);";
  fs::create_directories(folder);
  fs::path target = folder / "made by touch";
  ASSERT_GT(target.string().size(), 1100u);
  EXPECT_TRUE(LM::RunCommandLine(L"touch " + Quoted(target)));
  EXPECT_TRUE(WaitFor([&] { return fs::exists(target); }));
  EXPECT_FALSE(LM::RunCommandLine(L"no-such-program-anywhere-here"));
}

TEST(LaunchProcess, TakesTheFileWholeAndSplitsTheParameters) {
  lumo::test::ScopedTempDir temp;
  fs::path dumper = WriteArgDumper(temp.path() / "folder with blanks");
  fs::path out = temp.path() / "out";
  // The file is taken whole even with blanks in its folder, while the parameters are split by the
  // command-line rules, so "b c" arrives as one argument.
  EXPECT_EQ(LM::LaunchProcess(Wide(dumper), Quoted(out) + L" -a \"b c\"", true), 0u);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
  EXPECT_EQ(SplitAtNul(ReadAll(out)), (std::vector<std::string>{"-a", "b c"}));

  // Parameters are not cut at the 1039 characters of the original buffer.
  const std::wstring longParameter(3000, L'p');
  fs::path third = temp.path() / "third";
  EXPECT_EQ(LM::LaunchProcess(Wide(dumper), Quoted(third) + L" " + longParameter, true), 0u);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(third); }));
  EXPECT_EQ(SplitAtNul(ReadAll(third)), (std::vector<std::string>{std::string(3000, 'p')}));

  fs::path second = temp.path() / "second";
  // A file name already wrapped in quotes is accepted as well.
  EXPECT_EQ(LM::LaunchProcess(Quoted(dumper), Quoted(second), false), 0u);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(second); }));

  // A failure comes back as an errno value in a DWORD: ENOENT for a missing file, EINVAL for an
  // empty name.
  EXPECT_EQ(LM::LaunchProcess(Wide(temp.path() / "missing program"), L"", true),
            static_cast<DWORD>(ENOENT));
  EXPECT_EQ(LM::LaunchProcess(L"", L"x", true), static_cast<DWORD>(EINVAL));
}

}  // namespace
