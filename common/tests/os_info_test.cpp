#include "common/os_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/utsname.h>
#include <unistd.h>

namespace {

TEST(OSInfo, RecordDescribesThisMachineWithTheFixedKind) {
  const LM::OSInfo* info = LM::GetOSInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, LM::GetOSInfo());
  EXPECT_EQ(info->kind, LM::OSKindNewer);
  EXPECT_EQ(LM::GetOSVersion(), LM::OSKindNewer);
  EXPECT_GE(info->processorCount, 1u);
  EXPECT_EQ(info->allocationGranularity, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(LM::GetAllocationGranularity(), info->allocationGranularity);
  EXPECT_EQ(info->wow64State, 0u);
  EXPECT_EQ(LM::IsWow64(nullptr), 0u);
  EXPECT_EQ(info->servicePackMajor, 0u);

  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(info->majorVersion, std::strtoul(names.release, nullptr, 10));
#if defined(__x86_64__)
  EXPECT_EQ(info->architecture, LM::OSArchX64);
#endif
}

TEST(OSInfo, VersionNumbersMatchTheRecord) {
  DWORD major = 0, minor = 0, build = 0;
  ASSERT_TRUE(LM::GetNtVersionNumbers(major, minor, build));
  const LM::OSInfo* info = LM::GetOSInfo();
  EXPECT_EQ(major, info->majorVersion);
  EXPECT_EQ(minor, info->minorVersion);
  EXPECT_EQ(build, info->buildNumber);
  EXPECT_LE(build, 0xFFFFu);
  EXPECT_GE(major, 2u);
}

}  // namespace
