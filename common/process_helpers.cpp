/*
 * Implements the process helpers on POSIX. Command lines are split into argument vectors and
 * handed to RunArgs. RunArgs either starts the program and waits for it with posix_spawn and
 * waitpid, or hands it to SpawnDetached, whose children the shared reaper collects. The remaining
 * helpers are simple queries: the effective uid for IsAdmin, the /proc link for a process's image,
 * a plain sleep, and a split of a command line into its program and the rest.
 */
#include "common/process_helpers.h"
#include "platform/win/os/spawn_settings.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/native_path.h"
#include "common/process_launch.h"
#include "common/system_settings.h"

extern char** environ;

namespace LM {
namespace {

// The exit code a Windows caller expects in place of a wait status.
DWORD ExitCodeOf(int status) {
  // A normal exit(3) gives 3, and a child killed by signal 9 gives 137; any other status is passed
  // through unchanged.
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return static_cast<DWORD>(status);
}

// A child we wait for ourselves must not go to the shared reaper, which would
// collect its status first; the spawn settings match the reaper's starts.
bool SpawnAndWait(const std::vector<std::wstring>& args, DWORD& exitCode) {
  // On this failure and the others below, exitCode is left alone, so RunArgs reports
  // kRunProcessNotWaitedExitCode.
  if (args.empty()) return false;
  std::vector<std::string> bytes;
  bytes.reserve(args.size());
  for (const std::wstring& arg : args) bytes.push_back(ToNativeText(arg));
  std::string program;
  if (FindProgramPath(bytes[0], program) != 0) return false;
  std::vector<char*> argv;
  // argv points into the strings owned by bytes, so bytes must not change after this loop while
  // argv is in use.
  for (std::string& arg : bytes) argv.push_back(arg.data());
  argv.push_back(nullptr);

  win::SpawnSettings settings;
  // These are the same spawn settings SpawnDetached uses, so both kinds of start give the child
  // the same inherited descriptors.
  settings.CloseTheRest();
  pid_t child = 0;
  const int error = posix_spawn(&child, program.c_str(), settings.actions(), settings.attributes(),
                                argv.data(), environ);
  // posix_spawn returns an error number instead of setting errno; any nonzero value means no child
  // exists.
  if (error != 0) return false;

  int status = 0;
  pid_t result;
  do {
    result = waitpid(child, &status, 0);
  } while (result < 0 && errno == EINTR);
  // Any other result, such as ECHILD when the child was reaped elsewhere, counts as failure.
  if (result != child) return false;
  exitCode = ExitCodeOf(status);
  return true;
}

bool RunArgs(const std::vector<std::wstring>& args, DWORD flags, DWORD* exitCode) {
  DWORD code = kRunProcessNotWaitedExitCode;
  bool ok = false;
  if (flags & kRunProcessWait) {
    ok = SpawnAndWait(args, code);
  } else {
    ok = SpawnDetached(args) == 0;
  }
  // The exit code is written even when the start failed.
  if (exitCode) *exitCode = code;
  return ok;
}

}  // namespace

bool ShellRun(const std::wstring& file, const std::wstring& parameters, bool /*elevate*/) {
  if (file.empty()) return false;
  // elevate is ignored; an empty file name fails without any attempt.
  return LaunchProcess(file, parameters, true) == 0;
}

// Uses the effective uid, so a setuid-root program counts as admin.
bool IsAdmin() { return geteuid() == 0; }

bool RunProcess(const std::wstring& commandLine, DWORD flags, DWORD* exitCode) {
  // A blank line gives no arguments, so the start fails on both the wait and the detached path.
  return RunArgs(CommandLineToArgs(commandLine), flags, exitCode);
}

bool RunCommandArgs(const wchar_t* const* args, int count, DWORD flags, DWORD* exitCode) {
  std::vector<std::wstring> argv;
  for (int i = 0; args && i < count; ++i) {
    // Skipped entries shift the later ones left: {L"prog", nullptr, L"x"} runs prog with the
    // single argument x.
    if (!args[i] || !*args[i]) continue;
    std::wstring arg = args[i];
    // Only one enclosing pair is removed: L"\"a b\"" becomes a b, while a lone L"\"" is kept as it
    // is.
    if (arg.size() >= 2 && arg.front() == L'"' && arg.back() == L'"') {
      arg = arg.substr(1, arg.size() - 2);
    }
    argv.push_back(arg);
  }
  if (argv.empty()) {
    if (exitCode) *exitCode = kRunProcessNotWaitedExitCode;
    return false;
  }
  return RunArgs(argv, flags, exitCode);
}

std::optional<std::wstring> SplitCommandLine(const std::wstring& commandLine, std::wstring& program) {
  std::size_t end = 0;
  std::size_t rest = 0;
  // For L"\"a b\\p.exe\" -x" the program is a b\p.exe and the rest is " -x"; with no closing quote
  // the whole tail is the program and there is no rest.
  if (!commandLine.empty() && commandLine.front() == L'"') {
    end = commandLine.find(L'"', 1);
    if (end == std::wstring::npos) end = commandLine.size();
    program = commandLine.substr(1, end - 1);
    rest = end;
    while (rest < commandLine.size() && commandLine[rest] == L'"') ++rest;
  } else {
    // Only spaces separate here, not tabs: for L"p.exe  -x" the program is p.exe and the rest is
    // -x.
    end = 0;
    while (end < commandLine.size() && commandLine[end] != L' ') ++end;
    program = commandLine.substr(0, end);
    rest = end;
    while (rest < commandLine.size() && commandLine[rest] == L' ') ++rest;
  }
  if (rest >= commandLine.size()) return std::nullopt;
  return commandLine.substr(rest);
}

void SleepMs(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::wstring GetProcessImagePath(DWORD processId) {
  if (processId == 0) return {};
  std::string link = "/proc/" + std::to_string(processId) + "/exe";
  std::string buffer(256, '\0');
  for (;;) {
    // readlink neither NUL-terminates nor reports truncation, so a result that fills the buffer
    // may be cut off. The buffer doubles (256, 512, and so on) until the length fits with room to
    // spare.
    ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return FromNativePath(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace LM
