/*
 * Checks the cached operating-system record against what this Linux machine reports through uname
 * and sysconf. It also tests the helpers that turn a kernel release string into version numbers
 * and a machine name into an architecture.
 */
#include "common/os_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/utsname.h>
#include <unistd.h>

namespace {

TEST(OSInfo, RecordIsMadeOnceAndDescribesThisMachine) {
  const LM::OSInfo* info = LM::GetOSInfo();
  ASSERT_NE(info, nullptr);
  // A second call returns the same pointer, so the record is built once and then shared.
  EXPECT_EQ(info, LM::GetOSInfo());
  EXPECT_EQ(LM::GetOSVersion(), info->kind);
  EXPECT_GE(info->processorCount, 1u);
  EXPECT_EQ(info->allocationGranularity, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(LM::GetAllocationGranularity(), info->allocationGranularity);
  EXPECT_EQ(LM::IsWow64(nullptr), info->wow64State);

  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  // The major version is the leading number of the kernel release, read the same way here with
  // strtoul.
  EXPECT_EQ(info->majorVersion, std::strtoul(names.release, nullptr, 10));
  EXPECT_EQ(info->architecture, LM::ArchitectureOfMachine(names.machine));
}

// Callers gate on kinds by order (Vista and later, Windows 10 and later):
// the record sends every one of them down its newest path.
TEST(OSInfo, KindPassesEveryVersionGate) {
  for (LM::OSKind gate : {LM::OSKindXP, LM::OSKindVista, LM::OSKindWin7, LM::OSKindWin8,
                          LM::OSKindWin10}) {
    EXPECT_GT(LM::GetOSVersion(), gate) << gate;
  }
}

TEST(OSInfo, VersionNumbersMatchTheRecord) {
  DWORD major = 0, minor = 0, build = 0;
  ASSERT_TRUE(LM::GetNtVersionNumbers(major, minor, build));
  const LM::OSInfo* info = LM::GetOSInfo();
  EXPECT_EQ(major, info->majorVersion);
  EXPECT_EQ(minor, info->minorVersion);
  EXPECT_EQ(build, info->buildNumber);
  EXPECT_GE(major, 2u);
}

TEST(OSInfo, ReleaseTextsGiveTheirNumbers) {
  const struct {
    const char* release;
    DWORD major, minor, build;
  } cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
      {"4.19", 4, 19, 0},
      {"6.8.70000", 6, 8, 70000 & 0xFFFF},
      {"6-rc1", 6, 0, 0},
      {"", 0, 0, 0},
      {"generic", 0, 0, 0},
  };
  // Outputs start at 99, so each case proves all three are written, with zeros where the text has
  // no numbers. Parsing stops at the first part that is not a number (6-rc1 gives 6, 0, 0), a
  // fourth number is ignored, and the build keeps only its low 16 bits, so 70000 becomes 4464.
  for (const auto& c : cases) {
    DWORD major = 99, minor = 99, build = 99;
    LM::KernelReleaseNumbers(c.release, major, minor, build);
    EXPECT_EQ(major, c.major) << c.release;
    EXPECT_EQ(minor, c.minor) << c.release;
    EXPECT_EQ(build, c.build) << c.release;
  }
}

TEST(OSInfo, MachineNamesGiveTheArchitecture) {
  const struct {
    const char* machine;
    DWORD architecture;
  } cases[] = {{"x86_64", LM::OSArchX64}, {"i386", LM::OSArchX86}, {"i686", LM::OSArchX86},
               {"aarch64", LM::OSArchUnknown}, {"i86", LM::OSArchUnknown},
               {"ia64", LM::OSArchUnknown}, {"", LM::OSArchUnknown}};
  // Only the listed x86 names map to an architecture; i86, ia64 and aarch64 fall to unknown.
  for (const auto& c : cases) {
    EXPECT_EQ(LM::ArchitectureOfMachine(c.machine), c.architecture) << c.machine;
  }
}

}  // namespace
