/*
 * Exercises CFileMapping, a named block of memory shared between processes, with child processes
 * from RunChild and StartChild acting as the other users. Create reports ERROR_SUCCESS to whoever
 * makes a name and ERROR_ALREADY_EXISTS to later callers, which map the same bytes, while Open
 * only attaches to a live block. The tests check that a block starts zeroed, vanishes with its
 * last user even when that user never closed it, has exactly one creator under a race, bounds
 * views by its size and access, and keeps distinct names apart.
 */
#include "platform/win/os/file_mapping.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/os/tests/child_process.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

using lumo::test::RunChild;
using lumo::test::Signal;
using lumo::test::StartChild;
using lumo::test::WaitChild;

TEST(FileMapping, CreatorWritesAndAnOtherProcessSeesItExisted) {
  CFileMapping block;
  ASSERT_EQ(block.Create(L"_LMImageView__1.0.1.2003", 54), ERROR_SUCCESS);
  auto* bytes = static_cast<BYTE*>(block.MapView(54, MapAccess::kReadWrite));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[4], 0) << "a created block starts zeroed";
  bytes[4] = 7;

  const int child = RunChild([] {
    CFileMapping other;
    // Any status other than ERROR_ALREADY_EXISTS fails the child with 1, and a missing view or
    // wrong byte fails it with 2.
    if (other.Create(L"_LMImageView__1.0.1.2003", 54) != ERROR_ALREADY_EXISTS) return 1;
    auto* seen = static_cast<BYTE*>(other.MapView(54, MapAccess::kReadWrite));
    if (!seen || seen[4] != 7) return 2;
    seen[5] = 9;
    return 0;
  });
  EXPECT_EQ(child, 0);
  // The child's write reaches the parent's existing view, so both processes map the same memory.
  EXPECT_EQ(bytes[5], 9) << "the opener's write is seen at once";
}

TEST(FileMapping, BlockDiesWithItsLastUser) {
  // A user that dies without closing (as a crash would) leaves files behind;
  // the next creator must still get a fresh, zeroed block.
  const int child = RunChild([] {
    // Never deleted, so neither Close nor a destructor runs before the child ends.
    auto* block = new CFileMapping;  // never closed: the process just ends
    if (block->Create(L"lifetime", 16) != ERROR_SUCCESS) return 1;
    static_cast<BYTE*>(block->MapView(16, MapAccess::kReadWrite))[0] = 0x5A;
    return 0;
  });
  ASSERT_EQ(child, 0);

  CFileMapping block;
  // ERROR_SUCCESS rather than ERROR_ALREADY_EXISTS shows that the dead child's block did not
  // outlive it.
  EXPECT_EQ(block.Create(L"lifetime", 16), ERROR_SUCCESS);
  EXPECT_EQ(static_cast<BYTE*>(block.MapView(16, MapAccess::kRead))[0], 0);
  block.Close();

  CFileMapping opener;
  EXPECT_EQ(opener.Open(L"lifetime", MapAccess::kRead), ERROR_FILE_NOT_FOUND)
      << "closed by its last user, the name is gone";
}

TEST(FileMapping, StartersRacingEndWithExactlyOneCreator) {
  constexpr int kStarters = 8;
  Signal go, decided, done;
  std::vector<pid_t> children;
  for (int i = 0; i < kStarters; ++i) {
    // Each child reports 1 as creator, 2 as opener, 3 for any other status, and 10 if it is never
    // released.
    children.push_back(StartChild([&] {
      if (!go.Wait()) return 10;
      CFileMapping block;
      const DWORD rc = block.Create(L"race", 64);
      decided.Notify();
      // Stay alive until every starter has decided.
      done.Wait();
      return rc == ERROR_SUCCESS ? 1 : rc == ERROR_ALREADY_EXISTS ? 2 : 3;
    }));
  }
  for (int i = 0; i < kStarters; ++i) go.Notify();
  // A starter released early would let a late one find nobody alive.
  for (int i = 0; i < kStarters; ++i) ASSERT_TRUE(decided.Wait());
  for (int i = 0; i < kStarters; ++i) done.Notify();
  int creators = 0, openers = 0;
  for (pid_t pid : children) {
    const int code = WaitChild(pid);
    creators += code == 1;
    openers += code == 2;
  }
  EXPECT_EQ(creators, 1);
  EXPECT_EQ(openers, kStarters - 1);
}

TEST(FileMapping, ViewsNeverReachPastTheSection) {
  CFileMapping small;
  ASSERT_EQ(small.Create(L"sized", 16), ERROR_SUCCESS);
  // 17 is one byte past the 16-byte section, so no view is given.
  EXPECT_EQ(small.MapView(17, MapAccess::kReadWrite), nullptr);

  CFileMapping larger;
  // The name is still live, yet this later, larger Create grows the section to at least 4096
  // bytes.
  EXPECT_EQ(larger.Create(L"sized", 4096), ERROR_ALREADY_EXISTS);
  EXPECT_GE(larger.size(), 4096u) << "a smaller live section is grown";
  EXPECT_NE(larger.MapView(4096, MapAccess::kReadWrite), nullptr);
  EXPECT_EQ(larger.MapView(4097, MapAccess::kRead), nullptr);

  CFileMapping reader;
  ASSERT_EQ(reader.Open(L"sized", MapAccess::kRead), ERROR_SUCCESS);
  // A block opened for reading refuses a read-write view.
  EXPECT_EQ(reader.MapView(16, MapAccess::kReadWrite), nullptr);
  void* view = reader.MapView(0, MapAccess::kRead);
  EXPECT_NE(view, nullptr);
  EXPECT_TRUE(reader.UnmapView(view));
  // A view unmaps only once; the second call fails.
  EXPECT_FALSE(reader.UnmapView(view));
}

TEST(FileMapping, NamesAreCheckedAndKeptApart) {
  CFileMapping none;
  // An empty name and a zero size are refused before anything is made.
  EXPECT_EQ(none.Create(L"", 8), ERROR_INVALID_NAME);
  EXPECT_EQ(none.Create(L"zero", 0), ERROR_INVALID_PARAMETER);

  // Separators stay inside the name instead of reaching into folders, and
  // names that differ only in case or escaping are different objects.
  CFileMapping slash, backslash, escaped, upper;
  EXPECT_EQ(slash.Create(L"../a/b", 8), ERROR_SUCCESS);
  EXPECT_EQ(backslash.Create(L"..\\a\\b", 8), ERROR_SUCCESS);
  EXPECT_EQ(escaped.Create(L"..%2Fa%2Fb", 8), ERROR_SUCCESS);
  EXPECT_EQ(upper.Create(L"../A/B", 8), ERROR_SUCCESS);

  CFileMapping longer;
  EXPECT_EQ(longer.Create(std::wstring(600, L'\x4E2D'), 8), ERROR_SUCCESS);
}

}  // namespace
}  // namespace LM::win
