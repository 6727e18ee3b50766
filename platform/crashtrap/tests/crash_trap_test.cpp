/*
 * Death tests for the crash trap. In each case a child process installs the handler and crashes in
 * a different way. It must die of that same signal and leave exactly one report, whose name,
 * contents and permissions are checked. A second test drives the exported init and end calls:
 * reports must land in a dump folder beside the test binary, and after end returns 1 a crash must
 * leave none. A third test checks how version strings become file-name parts.
 */
#include "platform/crashtrap/crash_trap.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crashtrap/lumotrap.h"
#include "tests/support/test_env.h"

namespace LM::crashtrap {
namespace {
namespace fs = std::filesystem;

void NoCoreFiles() {
  // Core dumps are turned off in each child, so crashing children leave no core files behind.
  struct rlimit none {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// A write to a page that allows no access: a real fault the compiler
// cannot reason away.
void WriteToForbiddenPage() {
  // A PROT_NONE page faults on any access, which delivers SIGSEGV.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

// The limit is never reached: the stack runs out long before.
volatile int g_depthLimit = INT_MAX;

// noinline and the volatile 512-byte frame make each call a real stack frame that uses up stack.
// The volatile limit keeps the compiler from treating the recursion as endless.
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_depthLimit) return frame[0];
  return Recurse(depth + 1) + frame[0];
}
void OverflowTheStack() { Recurse(0); }

void IllegalInstruction() {
#if defined(__x86_64__)
  // Only on x86-64 is the trap instruction relied on to raise SIGILL; other builds raise the
  // signal directly.
  __builtin_trap();
#else
  raise(SIGILL);
#endif
}

void DivideByZero() {
#if defined(__x86_64__)
  // Both operands unknown to the compiler, so it must really divide.
  volatile int dividend = 7;
  volatile int zero = 0;
  volatile int quotient = dividend / zero;
  (void)quotient;
#else
  // Integer division by zero does not trap on every CPU, so other builds raise SIGFPE directly.
  raise(SIGFPE);
#endif
}

void BusError() { raise(SIGBUS); }
void Abort() { abort(); }

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code form makes a missing folder give an empty list instead of throwing.
  for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
  return files;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CrashTrap, ACrashingChildLeavesItsReportAndDiesOfItsSignal) {
  struct Case {
    const char* what;
    void (*crash)();
    int signal;
  } cases[] = {
      {"forbidden write", WriteToForbiddenPage, SIGSEGV},
      {"stack overflow", OverflowTheStack, SIGSEGV},
      {"illegal instruction", IllegalInstruction, SIGILL},
      {"division by zero", DivideByZero, SIGFPE},
      {"bus error", BusError, SIGBUS},
      {"abort", Abort, SIGABRT},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case lets the test require exactly one report.
    lumo::test::ScopedTempDir dir;
    const std::string folder = dir.path().string() + "/";
    // EXPECT_EXIT runs the block in a child. The handler must write the report before the process
    // dies of the original signal.
    EXPECT_EXIT(
        {
          NoCoreFiles();
          Install("1.0.1.2003", folder);
          c.crash();
        },
        ::testing::KilledBySignal(c.signal), "")
        << c.what;

    std::vector<fs::path> files = FilesIn(dir.path());
    ASSERT_EQ(files.size(), 1u) << c.what;
    // The expected name is the version, an underscore, a number, then a compact UTC time such as
    // 20240229-235959, then ".dmp".
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(1\.0\.1\.2003_[0-9]+_[0-9]{8}-[0-9]{6}\.dmp)")))
        << files[0];
    std::string report = Read(files[0]);
    EXPECT_NE(report.find("version: 1.0.1.2003\n"), std::string::npos) << c.what;
    std::string signalLine = "signal: " + std::to_string(c.signal) + " ";
    EXPECT_NE(report.find(signalLine), std::string::npos) << c.what << "\n" << report;
    // The memory map lets the address be traced to a module offline.
    EXPECT_NE(report.find("libLumotrap.so"), std::string::npos) << c.what;
    // Only the owner may read or write the report.
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST(CrashTrap, TheExportsUseTheDumpFolderAndEndPutsBackTheDefault) {
  // Without a dump folder given, reports go beside the program (this test
  // program's folder); clean up what the child leaves there.
  const std::string version = "export-test-" + std::to_string(getpid());
  EXPECT_EXIT(
      {
        NoCoreFiles();
        LumotrapInit(version.c_str(), 0);
        WriteToForbiddenPage();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // With dump folder 0, reports go to the "dump" folder beside the executable.
  const fs::path dump = fs::read_symlink("/proc/self/exe").parent_path() / "dump";
  int found = 0;
  for (const fs::path& file : FilesIn(dump)) {
    if (file.filename().string().rfind(version + "_", 0) != 0) continue;
    ++found;
    fs::remove(file);
  }
  EXPECT_EQ(found, 1);

  const std::string ended = version + "-ended";
  EXPECT_EXIT(
      {
        NoCoreFiles();
        LumotrapInit(ended.c_str(), 0);
        if (LumotrapEnd() != 1) _exit(3);
        WriteToForbiddenPage();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // After end, the crash must leave no report with the ended version's prefix.
  for (const fs::path& file : FilesIn(dump))
    EXPECT_NE(file.filename().string().rfind(ended, 0), 0u) << file;
  std::error_code ec;
  fs::remove(dump, ec);  // only when empty

  // This parent process never called LumotrapInit, so end reports 0.
  EXPECT_EQ(LumotrapEnd(), 0);
}

TEST(CrashTrap, VersionsBecomeSafeFileNames) {
  struct Case {
    std::string version;
    std::string safe;
  } cases[] = {
      {"1.0.1.2003", "1.0.1.2003"},
      {"../../etc/x y", ".._.._etc_x_y"},
      {"", "unknown"},
      {"版本", "______"},
      {std::string(100, 'a'), std::string(64, 'a')},
  };
  // Separators and spaces become underscores, an empty version becomes "unknown", and the two CJK
  // characters (six bytes in UTF-8) become six underscores. Length is capped at 64.
  for (const Case& c : cases) EXPECT_EQ(SafeVersion(c.version), c.safe) << c.version;
}

}  // namespace
}  // namespace LM::crashtrap
