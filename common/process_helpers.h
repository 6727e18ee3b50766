#pragma once
// Starting other programs, the elevation question and a few process queries.
//
// There is no elevation here: "runas" and the elevated flag start the program
// plainly with the caller's rights, and "administrator" means effective uid 0.
// Starting from a different user's token and mapping device paths to drive
// paths have no meaning without drive letters and access tokens and are not
// offered.

#include <optional>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// RunProcess flags.
constexpr DWORD kRunProcessWait = 1;
// Accepted for the callers' sake; both start the program plainly.
constexpr DWORD kRunProcessElevated = 2;
constexpr DWORD kRunProcessHidden = 4;

// The exit code RunProcess reports when it did not wait for the program.
constexpr DWORD kRunProcessNotWaitedExitCode = 2;

// Starts the executable file with the parameters (split by the Windows rules)
// and returns at once; true when it started. The file is found as written or
// in PATH, and a ".exe" ending that does not exist is tried without it.
// Opening a document through the desktop is not done here: a file that is not
// an executable program gives false, as does a missing one. elevate has no
// effect. Nothing is shown on failure.
bool ShellRun(const std::wstring& file, const std::wstring& parameters, bool elevate = false);

bool IsAdmin();

// Starts a Windows-style command line without a shell. With kRunProcessWait
// the call blocks until the program ends, without a bound since the caller
// asked for it (so never call it that way on the UI thread), and *exitCode
// gets the program's exit code, or 128 + the signal number when a signal
// ended it; false when the program's end cannot be collected. Without it
// *exitCode gets kRunProcessNotWaitedExitCode. False when nothing started.
bool RunProcess(const std::wstring& commandLine, DWORD flags, DWORD* exitCode = nullptr);

// Starts the program args[0] with the others as its arguments, as RunProcess
// does. Every non-empty text is exactly one argument (one pair of enclosing
// double quotes is dropped), so a text holding quotes, blanks or backslashes
// cannot turn into other arguments. Null texts count as empty.
bool RunCommandArgs(const wchar_t* const* args, int count, DWORD flags, DWORD* exitCode = nullptr);

// The program of a command line and what follows it. A line starting with a
// double quote names the program up to the next double quote (or the end);
// otherwise the program ends at the first space. The run of quotes (quoted
// form) or spaces (plain form) after it is skipped, so a quoted program is
// followed by a rest that starts with the space. No rest when nothing
// follows. Not to be confused with the splitting into all parts in
// common/string_utils.h, which has the same name and another out parameter.
std::optional<std::wstring> SplitCommandLine(const std::wstring& commandLine, std::wstring& program);

void SleepMs(DWORD milliseconds);

// The path of the program that process runs; empty when it cannot be read
// (no such process, or one of another user).
std::wstring GetProcessImagePath(DWORD processId);

}  // namespace LM
