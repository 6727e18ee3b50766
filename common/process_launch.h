#pragma once
// Starting programs from Windows-style command lines without a shell: the line
// is split into an argument vector by the Windows rules, the program is found
// by path or PATH and started with posix_spawn, and a background reaper
// collects the child when it ends so that no caller ever waits for it.

#include <string>
#include <vector>

#include <sys/types.h>

namespace LM {

// The name of the reaper's thread. It starts with the first program started
// and lasts as long as the process, holding nothing but the children's ids.
inline constexpr char kReaperThreadName[] = "ChildReaper";

// The arguments a Windows program would see for this command line. The first
// one (the program) ends at the first blank outside double quotes, and its
// quotes are dropped; the others follow the C runtime's rules: blanks
// separate outside quotes, 2n backslashes before a quote give n backslashes
// and the quote toggles quoting, 2n+1 give n and a literal quote, a doubled
// quote inside quotes is a literal quote, other backslashes are literal.
std::vector<std::wstring> CommandLineToArgs(const std::wstring& commandLine);

// Starts args[0] with the given arguments. A name without "/" is looked up
// in PATH; a name ending in ".exe" that does not exist is tried without that
// ending, since the suite's programs carry none here. Only the standard
// handles are inherited. Returns 0 or an errno value (ENOENT when the program
// cannot be found, EINVAL for no program).
// Where SpawnDetached would find a program; 0 or an errno value.
int FindProgramPath(const std::string& program, std::string& found);

int SpawnDetached(const std::vector<std::wstring>& args, pid_t* pid = nullptr);
// The same with "NAME=value" entries added to (or replacing those of) this
// process's environment for the child alone.
int SpawnDetachedWith(const std::vector<std::wstring>& args,
                      const std::vector<std::string>& environment, pid_t* pid = nullptr);
int SpawnCommandLine(const std::wstring& commandLine, pid_t* pid = nullptr);

}  // namespace LM
