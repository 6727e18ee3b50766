/*
 * Tests the process helpers with tables and real children: splitting a program from a command
 * line, running a command line with or without waiting, passing an argument array, starting an
 * executable with parameters, and naming a process's image. The run tests start sh, touch or a
 * script written into a scoped temporary folder, so they need a POSIX shell on the path. A child
 * that is not waited for is observed only through a file it creates, polled with WaitFor until its
 * time bound. Each exit code starts at a sentinel, so a helper that never stores one fails the
 * check.
 */
#include "common/process_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/native_path.h"
#include "common/process_launch.h"
#include "common/system_settings.h"
#include "common/tests/process_test_support.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using lm_process_test::ReadAll;
using lm_process_test::WaitFor;
using lm_process_test::Wide;

TEST(SplitProgramFromCommandLine, FollowsTheQuoteAndSpaceRules) {
  const std::wstring longPath(400, L'x');
  // The rest keeps the text right after a closing quote, leading blank included (" /s"). After an
  // unquoted program the blanks are skipped ("-x"). nullopt means only blanks, or nothing,
  // followed the program.
  struct Case {
    std::wstring line;
    std::wstring program;
    std::optional<std::wstring> rest;
  } cases[] = {
      {L"\"C:\\Program Files\\app.exe\" /s", L"C:\\Program Files\\app.exe", L" /s"},
      {L"app.exe", L"app.exe", std::nullopt},
      {L"app.exe   /a /b", L"app.exe", L"/a /b"},
      {L"app.exe   ", L"app.exe", std::nullopt},
      {L"\"a b\"", L"a b", std::nullopt},
      {L"\"a b\"\"\" x", L"a b", L" x"},
      {L"\"no closing quote", L"no closing quote", std::nullopt},
      {L"", L"", std::nullopt},
      {longPath + L" -x", longPath, L"-x"},
  };
  for (const Case& c : cases) {
    // The program starts as "stale" so each case proves SplitCommandLine overwrites it, including
    // the empty line whose expected program is empty.
    std::wstring program = L"stale";
    std::optional<std::wstring> rest = LM::SplitCommandLine(c.line, program);
    EXPECT_EQ(program, c.program) << LM::ToNativeText(c.line);
    EXPECT_EQ(rest, c.rest) << LM::ToNativeText(c.line);
  }
}

TEST(RunProcess, WaitingReportsTheExitCodeOrTheEndingSignal) {
  // A child ended by signal 15 reports 128 + 15 = 143, so a signal and an exit code share one
  // DWORD.
  struct Case {
    std::wstring line;
    DWORD code;
  } cases[] = {
      {L"sh -c \"exit 7\"", 7},
      {L"sh -c \"exit 0\"", 0},
      {L"sh -c \"kill -TERM $$\"", 128 + 15},
  };
  for (const Case& c : cases) {
    DWORD code = 12345;
    EXPECT_TRUE(LM::RunProcess(c.line, LM::kRunProcessWait, &code));
    EXPECT_EQ(code, c.code) << LM::ToNativeText(c.line);
  }
}

TEST(RunProcess, WithoutWaitingReportsTwoAndElevatedOrHiddenIsAPlainStart) {
  lumo::test::ScopedTempDir dir;
  const fs::path marker = dir.path() / "started";
  // The elevated and hidden flags still start the child. Without kRunProcessWait the code holds
  // kRunProcessNotWaitedExitCode, not the child's status.
  for (DWORD flags : {DWORD{0}, LM::kRunProcessElevated, LM::kRunProcessElevated | LM::kRunProcessHidden}) {
    // The marker is removed first, so each flag set must create it anew.
    fs::remove(marker);
    DWORD code = 12345;
    EXPECT_TRUE(LM::RunProcess(L"touch \"" + Wide(marker) + L"\"", flags, &code));
    EXPECT_EQ(code, LM::kRunProcessNotWaitedExitCode);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(marker); })) << flags;
  }
}

TEST(RunProcess, MissingProgramFails) {
  for (DWORD flags : {DWORD{0}, LM::kRunProcessWait}) {
    DWORD code = 12345;
    EXPECT_FALSE(LM::RunProcess(L"/no/such/program --x", flags, &code));
    // A failed start also stores kRunProcessNotWaitedExitCode, whether or not waiting was asked.
    EXPECT_EQ(code, LM::kRunProcessNotWaitedExitCode);
  }
  // The empty line fails even with a null code pointer, so the pointer is optional.
  EXPECT_FALSE(LM::RunProcess(L"", LM::kRunProcessWait, nullptr));
}

TEST(RunCommandArgs, EachTextArrivesAsExactlyOneArgument) {
  lumo::test::ScopedTempDir dir;
  const std::wstring out = Wide(dir.path() / "args");
  // Under sh -c the first argument after the script becomes $0. The script writes every later
  // argument, each followed by a bar, into the file $0 names.
  const std::wstring script = L"printf '%s|' \"$@\" > \"$0\"";
  const wchar_t* args[] = {L"sh",       L"-c",        script.c_str(),     out.c_str(),
                           L"a b",      L"",          nullptr,            L"x\"y z",
                           L"C:\\dir with space\\",   L"\"quoted one\"",  L"plain"};
  DWORD code = 12345;
  ASSERT_TRUE(LM::RunCommandArgs(args, static_cast<int>(std::size(args)), LM::kRunProcessWait, &code));
  EXPECT_EQ(code, 0u);
  // The empty text and the null entry leave no argument. The quotes around the text "quoted one"
  // are removed, while an inner quote and a trailing backslash survive.
  EXPECT_EQ(ReadAll(LM::ToNativePath(out)), "a b|x\"y z|C:\\dir with space\\|quoted one|plain|");

  const wchar_t* empties[] = {L"", nullptr};
  // An array of only an empty text and a null names no program and fails. A null array with a
  // positive count fails too.
  EXPECT_FALSE(LM::RunCommandArgs(empties, 2, 0, &code));
  EXPECT_FALSE(LM::RunCommandArgs(nullptr, 3, 0, &code));
}

TEST(ShellRun, StartsExecutablesOnlyAndPassesTheParameters) {
  lumo::test::ScopedTempDir dir;
  // The script writes its parameters, each followed by a bar, into the file named by its first
  // parameter plus .out. The permissions below make it executable.
  const fs::path script = dir.WriteFile("tool.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$1.out\"\n");
  fs::permissions(script, fs::perms::owner_all);
  const fs::path document = dir.WriteFile("notes.txt", "just text\n");
  const fs::path target = dir.path() / "result";

  EXPECT_TRUE(LM::ShellRun(Wide(script), L"\"" + Wide(target) + L"\" \"two words\"", true));
  EXPECT_TRUE(WaitFor([&] { return fs::exists(target.string() + ".out"); }));
  // The second wait covers the time when the .out file exists but is not yet fully written.
  EXPECT_TRUE(WaitFor([&] {
    return ReadAll(target.string() + ".out") == target.string() + "|two words|";
  }));

  // A missing file, a text document without execute permission and an empty name all fail.
  EXPECT_FALSE(LM::ShellRun(Wide(dir.path() / "missing.exe"), L"", false));
  EXPECT_FALSE(LM::ShellRun(Wide(document), L"", false));
  EXPECT_FALSE(LM::ShellRun(L"", L"", false));
}

TEST(GetProcessImagePath, NamesOurOwnProgramAndNothingForAnUnknownProcess) {
  // Process id 0 and a very large id that no process is expected to hold both give an empty path.
  EXPECT_EQ(LM::GetProcessImagePath(static_cast<DWORD>(getpid())), LM::GetExePath());
  EXPECT_TRUE(LM::GetProcessImagePath(0).empty());
  EXPECT_TRUE(LM::GetProcessImagePath(0x7FFFFFF0u).empty());
}

}  // namespace
