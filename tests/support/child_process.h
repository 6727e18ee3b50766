#pragma once
// Starting and reaping the programs a test runs (the viewer, Xvfb, import,
// dbus-daemon), with a bound so that a broken build never hangs the run.

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace lumo::test {

// Starts args[0] (looked up on PATH when it names no folder) with the test's
// environment; -1 when it could not be started.
pid_t StartProcess(const std::vector<std::string>& args,
                   const posix_spawn_file_actions_t* actions = nullptr);

// The exit code; -1 when the process did not end within `bound` (it is then
// killed) or ended by a signal. Nothing is timed: the bound only ends hangs.
int WaitProcess(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(30));

// Whether a child started here has ended, without reaping it (WaitProcess
// still gives its exit code): a wait for what it should do stops early.
bool ProcessEnded(pid_t child);

// True when `program` is an executable on PATH.
bool OnPath(const std::string& program);

// The children of `parent` running now whose process name is `name` (as
// the kernel keeps it: the program's file name, cut to 15 characters).
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name);
// Whether `pid` runs now (it has not ended, nor is it a zombie) as `name`.
bool ProcessRunning(pid_t pid, const std::string& name);

}  // namespace lumo::test
