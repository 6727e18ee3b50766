/*
 * Tests for `MoveToRecycleBin` against a fake trash installed for each test. The function sends
 * every path in order, counts a request only for a non-empty path, and returns the first failure
 * it met, even when later paths also fail. The fake records each request as a narrow string, so
 * the tests can check which paths reached it and in what bytes.
 */
#include "viewer/pipeline/recycle_bin.h"

#include <gtest/gtest.h>

#include "platform/win/shell/fake_trash.h"

namespace {

using LM::MoveToRecycleBin;
using LM::win::shell::FakeTrash;
using LM::win::shell::TrashFailure;
using LM::win::shell::TrashResult;

class RecycleBinTest : public ::testing::Test {
 protected:
  // `TearDown` sets the hook back to null, so no later test can reach this fixture's fake once it
  // is destroyed.
  void SetUp() override { LM::SetRecycleBinForTesting(&trash); }
  void TearDown() override { LM::SetRecycleBinForTesting(nullptr); }
  FakeTrash trash;
};

// Both "b" and "c" fail, but "b" fails first, so its reason and message are the ones reported. The
// request list shows that "c" and "d" were still tried after that failure.
TEST_F(RecycleBinTest, EveryPathIsTriedAndTheFirstFailureIsKept) {
  trash.FailFor("/p/b.jpg", {TrashFailure::kPermissionDenied, L"no write access"});
  trash.FailFor("/p/c.jpg", {TrashFailure::kNotFound, L"no such file"});
  const TrashResult result = MoveToRecycleBin({L"/p/a.jpg", L"/p/b.jpg", L"/p/c.jpg", L"/p/d.jpg"});
  EXPECT_EQ(result.reason, TrashFailure::kPermissionDenied);
  EXPECT_EQ(result.message, L"no write access");
  EXPECT_EQ(trash.Requests(),
            (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"}));
}

// An empty list, or an empty entry within a list, gives `kEmptyPath`.
TEST_F(RecycleBinTest, EmptyInputNeverReachesTheTrash) {
  EXPECT_EQ(MoveToRecycleBin({}).reason, TrashFailure::kEmptyPath);
  EXPECT_EQ(MoveToRecycleBin({L"", L"/p/a.jpg"}).reason, TrashFailure::kEmptyPath);
  // Only "/p/a.jpg" was requested, so the empty entry was skipped while the path after it was
  // still sent.
  EXPECT_EQ(trash.Requests(), std::vector<std::string>{"/p/a.jpg"});
}

// A wide name that is not valid text must still reach the trash as the exact byte string expected
// here.
TEST_F(RecycleBinTest, NamesThatAreNotUtf8ReachTheTrashAsTheirOwnBytes) {
  EXPECT_TRUE(MoveToRecycleBin({L"/p/\xDCFF\x5199.jpg"}).ok());
  EXPECT_EQ(trash.Requests(), std::vector<std::string>{"/p/\xFF\xE5\x86\x99.jpg"});
}

}  // namespace
