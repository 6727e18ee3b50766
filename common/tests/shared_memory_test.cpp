/*
 * Tests CSharedMemory, a named memory section whose Open reports through Existed whether the
 * caller created the section or joined one already there, and whose MapView gives the bytes shared
 * by every holder. The first test uses two objects in one process. The others check the
 * file-backed fallback across child processes, using StartChild, RunChild, WaitChild and Signal to
 * order the steps between programs: one creator, openers that see its bytes, and a zeroed section
 * once the last holder closes it or is killed. The last test checks where the backing file lives
 * and its permissions.
 */
#include "common/shared_memory.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win/os/runtime_folder.h"
#include "platform/win/os/tests/child_process.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::shared_memory {
namespace {

namespace fs = std::filesystem;
using lumo::test::RunChild;
using lumo::test::Signal;
using lumo::test::StartChild;
using lumo::test::WaitChild;

std::uint8_t* Bytes(CSharedMemory& memory) { return static_cast<std::uint8_t*>(memory.MapView()); }

TEST(SharedMemoryTest, OpenerLearnsTheSectionExisted) {
  CSharedMemory first, second;
  // An object with no handle yet answers true, so Existed only means something after an Open.
  EXPECT_TRUE(first.Existed()) << "before Open, as the handle-less object said";
  ASSERT_TRUE(first.Open(L"settings-block"));
  EXPECT_FALSE(first.Existed());
  EXPECT_FALSE(first.IsFileBacked());
  ASSERT_TRUE(second.Open(L"settings-block"));
  EXPECT_TRUE(second.Existed());
  Bytes(first)[53] = 2;
  EXPECT_EQ(Bytes(second)[53], 2);
  // Index 53 is the last byte of the 54 bytes the opener reports, so writing there shows both
  // views span the whole section.
  EXPECT_EQ(second.size(), 54u);

  CSharedMemory unnamed;
  // An empty name is refused, and the failed object then maps nothing.
  EXPECT_FALSE(unnamed.Open(L""));
  EXPECT_EQ(unnamed.MapView(), nullptr);
}

// The fallback must keep the same contract across programs: one creator,
// openers that know the section existed, and a fresh section once its last
// user is gone, whether that user closed it or was killed.
TEST(SharedMemoryTest, FileBackedSectionKeepsTheContractAcrossPrograms) {
  {
    CSharedMemory creator;
    ASSERT_TRUE(creator.OpenFileBacked(L"fallback"));
    EXPECT_TRUE(creator.IsFileBacked());
    EXPECT_FALSE(creator.Existed());
    std::uint8_t* bytes = Bytes(creator);
    ASSERT_NE(bytes, nullptr);
    bytes[4] = 1;
    // The child's return value tells which check failed: 1 for the open or a missing Existed, 2
    // for a wrong or absent byte, 0 for success.
    const int child = RunChild([] {
      CSharedMemory opener;
      if (!opener.OpenFileBacked(L"fallback") || !opener.Existed()) return 1;
      std::uint8_t* seen = Bytes(opener);
      if (!seen || seen[4] != 1) return 2;
      seen[10] = 2;
      return 0;
    });
    EXPECT_EQ(child, 0);
    // The byte the child wrote reaches the creator through its own live mapping, with no reopen.
    EXPECT_EQ(bytes[10], 2);
  }

  Signal written;
  // The previous creator left scope and closed, so this child must become the creator again
  // (Existed false).
  const pid_t pid = StartChild([&] {
    auto* holder = new CSharedMemory;  // never closed: the program is killed
    if (!holder->OpenFileBacked(L"fallback") || holder->Existed()) return 1;
    Bytes(*holder)[7] = 0x5A;
    written.Notify();
    pause();
    return 0;
  });
  // The kill is sent only after the child has written, so a zero read later shows the section was
  // made fresh and was not simply never written.
  ASSERT_TRUE(written.Wait());
  kill(pid, SIGKILL);
  WaitChild(pid);

  CSharedMemory next;
  ASSERT_TRUE(next.OpenFileBacked(L"fallback"));
  EXPECT_FALSE(next.Existed());
  EXPECT_EQ(Bytes(next)[7], 0) << "a dead program's bytes are not handed on";
}

TEST(SharedMemoryTest, FileBackedStartersRacingEndWithOneCreator) {
  constexpr int kStarters = 6;
  Signal go, decided, done;
  std::vector<pid_t> children;
  for (int i = 0; i < kStarters; ++i) {
    // Return codes: 10 if the start signal failed, 3 if the open failed, 2 for an opener, 1 for
    // the creator.
    children.push_back(StartChild([&] {
      if (!go.Wait()) return 10;
      CSharedMemory memory;
      const bool opened = memory.OpenFileBacked(L"race");
      decided.Notify();
      // Each child keeps its section open until every child has decided; otherwise an early child
      // could close it and let a later one become a second creator.
      done.Wait();
      return !opened ? 3 : memory.Existed() ? 2 : 1;
    }));
  }
  for (int i = 0; i < kStarters; ++i) go.Notify();
  for (int i = 0; i < kStarters; ++i) ASSERT_TRUE(decided.Wait());
  for (int i = 0; i < kStarters; ++i) done.Notify();
  std::vector<int> results;
  for (pid_t pid : children) results.push_back(WaitChild(pid));
  // Of the six results, exactly one is the creator and the other five are openers.
  EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), 2), kStarters - 1);
}

TEST(SharedMemoryTest, FileBackedSectionStaysInThePrivateRuntimeFolder) {
  CSharedMemory memory;
  ASSERT_TRUE(memory.OpenFileBacked(L"private"));
  const char* tmp = std::getenv("TMPDIR");
  ASSERT_NE(tmp, nullptr);
  // No entry anywhere under TMPDIR may carry the section's name.
  for (const auto& entry : fs::recursive_directory_iterator(tmp)) {
    EXPECT_EQ(entry.path().filename().string().find("private"), std::string::npos)
        << entry.path();
  }
  const std::string folder = win::RuntimeFolder();
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("file-private", 0) != 0) continue;
    ++files;
    struct stat st {};
    // lstat does not follow a symlink, so a link in place of the file fails the S_ISREG check.
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace LM::shared_memory
