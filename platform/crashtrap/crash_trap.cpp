#include "platform/crashtrap/crash_trap.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <mutex>

#include "platform/crashtrap/crash_report_writer.h"

namespace LM::crashtrap {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kMaxFolder = 4096;
constexpr size_t kMaxVersion = 64;
// Large enough for the report buffers and the kernel's signal frame.
constexpr size_t kAltStackSize = 128 * 1024;

// Read by the handler; written only while the handlers are not installed or
// under the install lock before a crash can be expected.
char g_folder[kMaxFolder];
char g_version[kMaxVersion + 1];
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
alignas(16) char g_altStack[kAltStackSize];
bool g_altStackOurs = false;
volatile sig_atomic_t g_reporting = 0;
std::mutex g_lock;

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  // Only the first fatal signal writes; a fault while writing, or a second
  // thread crashing meanwhile, goes straight to the default action.
  if (!g_reporting) {
    g_reporting = 1;
    WriteCrashReport(g_folder, g_version, signal, info, context);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  // The signal is blocked while we run: it is delivered, with its default
  // action, when the handler returns (a fault would also recur by itself).
  raise(signal);
}

void CopyText(char* target, size_t capacity, const std::string& text) {
  size_t count = text.size() < capacity - 1 ? text.size() : capacity - 1;
  memcpy(target, text.data(), count);
  target[count] = '\0';
}

}  // namespace

std::string SafeVersion(const std::string& version) {
  std::string safe;
  for (char c : version.substr(0, kMaxVersion)) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-' || c == '_';
    safe += keep ? c : '_';
  }
  return safe.empty() ? "unknown" : safe;
}

bool Install(const std::string& version, const std::string& dumpFolder) {
  std::lock_guard<std::mutex> lock(g_lock);
  CopyText(g_version, sizeof g_version, SafeVersion(version));
  // A folder that does not fit is no folder: a cut path could name another.
  CopyText(g_folder, sizeof g_folder, dumpFolder.size() < kMaxFolder - 128 ? dumpFolder : "");
  if (g_installed) return true;

  stack_t current {};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours {};
    ours.ss_sp = g_altStack;
    ours.ss_size = sizeof g_altStack;
    g_altStackOurs = sigaltstack(&ours, nullptr) == 0;
  }

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
      while (--i >= 0) sigaction(kSignals[i], &g_previous[i], nullptr);
      return false;
    }
  }
  g_reporting = 0;
  g_installed = true;
  return true;
}

bool Uninstall() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_installed) return false;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
  if (g_altStackOurs) {
    // Only the thread that installed it has it; elsewhere this changes
    // nothing, and the stack's memory is never freed either way.
    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == g_altStack &&
        !(current.ss_flags & SS_ONSTACK)) {
      stack_t off {};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    g_altStackOurs = false;
  }
  return true;
}

}  // namespace LM::crashtrap
