#pragma once
// Runs a decode in a child process whose address space leaves no room for a
// gigabyte of frames, and whose resident memory must stay far below what the
// viewer may take: the frame bomb tests of every decoder share the bound.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace lumo::test {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// What the frames may add to the process: the viewer as a whole stays under
// 600 MB with its own 150 or so.
constexpr std::uint64_t kAddressHeadroom = 512 * kMiB;
constexpr std::uint64_t kResidentGrowth = 400 * kMiB;

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 when unknown.
inline std::uint64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
  }
  return 0;
}

inline std::uint64_t MappedNow() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * 4096;
}

// Exit codes of the child: 0 when the run went right, else the run's own
// code (below kTooMuchMemory) or one of these.
constexpr int kTooMuchMemory = 120;
constexpr int kNoLimit = 121;

// Runs `run` in a child under the address-space limit; the child ends 0 only
// when `run` answered 0 and its resident memory grew by no more than
// kResidentGrowth.
inline void ExpectWithinMemoryBound(const std::function<int()>& run, const std::string& what) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::uint64_t start = StatusBytes("VmRSS");
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = MappedNow() + kAddressHeadroom;
        if (start == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(kNoLimit);
        const int outcome = run();
        if (outcome != 0) std::_Exit(outcome);
        const std::uint64_t peak = StatusBytes("VmHWM");
        std::fprintf(stderr, "grew by %llu MiB\n", static_cast<unsigned long long>((peak - start) / kMiB));
        std::_Exit(peak - start <= kResidentGrowth ? 0 : kTooMuchMemory);
      },
      ::testing::ExitedWithCode(0), "")
      << what;
}

}  // namespace lumo::test
