/*
 * Exercises CFileHandle, a wrapper with Windows-style calls over native files: DWORD counts,
 * FILE_BEGIN, FILE_CURRENT and FILE_END origins, and FILETIME times. A handle is opened by
 * OpenRead, OpenReadWrite or Create, then read, written, sized, sought and timed, and ended by
 * Close. The tests check that Create empties an existing file, that only regular files open, that
 * calls on a closed handle fail and zero their out-counts, and that times keep 100-nanosecond
 * precision.
 */
#include "common/file_handle.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/file_time.h"
#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

std::wstring W(const fs::path& path) { return FromNativePath(path.string()); }

TEST(FileHandleTest, SetSizeCutsTheFile) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.WriteFile("f", std::string(100, 'x'));
  CFileHandle handle;
  ASSERT_TRUE(handle.OpenReadWrite(W(file)));
  // Cutting 100 bytes to 40 leaves the position at the new end, 40, as the next assertions show.
  EXPECT_TRUE(handle.SetSize(40));
  std::uint64_t size = 0, position = 0;
  EXPECT_TRUE(handle.GetSize(size));
  EXPECT_EQ(size, 40u);
  EXPECT_TRUE(handle.GetPosition(position));
  EXPECT_EQ(position, 40u);

  // Truncate cuts at the current position, here 10. The size is checked on disk after Close.
  ASSERT_TRUE(handle.Seek(10, FILE_BEGIN, &position));
  EXPECT_TRUE(handle.Truncate());
  EXPECT_TRUE(handle.Close());
  EXPECT_EQ(fs::file_size(file), 10u);
  // A second Close on a closed handle still reports success.
  EXPECT_TRUE(handle.Close());  // already closed
}

TEST(FileHandleTest, WriteReadAndSeek) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.path() / "new.bin";
  CFileHandle handle;
  ASSERT_TRUE(handle.Create(W(file)));
  DWORD count = 0;
  EXPECT_TRUE(handle.Write("hello world", 11, &count));
  EXPECT_EQ(count, 11u);
  std::uint64_t size = 0;
  EXPECT_TRUE(handle.SeekToEnd(&size));
  EXPECT_EQ(size, 11u);

  char buffer[16] = {};
  // From the end of 11 bytes, -5 lands on offset 6, so the read returns "world". A read at the end
  // succeeds with a count of 0.
  ASSERT_TRUE(handle.Seek(-5, FILE_END, nullptr));
  EXPECT_TRUE(handle.Read(buffer, sizeof(buffer), &count));
  EXPECT_EQ(std::string(buffer, count), "world");
  EXPECT_TRUE(handle.Read(buffer, sizeof(buffer), &count));
  EXPECT_EQ(count, 0u);  // the end
  EXPECT_TRUE(handle.SeekToBegin());
  ASSERT_TRUE(handle.Seek(6, FILE_CURRENT, nullptr));
  EXPECT_TRUE(handle.Read(buffer, 2, &count));
  EXPECT_EQ(std::string(buffer, count), "wo");
  // A null buffer is refused, as are an origin other than the three named ones and a seek before
  // the start.
  EXPECT_FALSE(handle.Read(nullptr, 2, &count));
  EXPECT_FALSE(handle.Seek(0, 3, nullptr));
  EXPECT_FALSE(handle.Seek(-100, FILE_BEGIN, nullptr));

  // Create empties an existing file.
  handle.Close();
  ASSERT_TRUE(handle.Create(W(file)));
  EXPECT_TRUE(handle.GetSize(size));
  EXPECT_EQ(size, 0u);

  // A read-only handle cannot write.
  ASSERT_TRUE(handle.OpenRead(W(file)));
  EXPECT_FALSE(handle.Write("x", 1, &count));
  EXPECT_EQ(count, 0u);
}

TEST(FileHandleTest, RefusesWhatIsNoRegularFile) {
  lumo::test::ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  CFileHandle handle;
  EXPECT_FALSE(handle.OpenRead(W(dir.path() / "pipe")));
  EXPECT_FALSE(handle.OpenReadWrite(W(dir.path() / "pipe")));
  EXPECT_FALSE(handle.Create(W(dir.path() / "pipe")));
  // A folder is refused as well as a FIFO. Opening a missing file does not create it, even with
  // OpenReadWrite.
  EXPECT_FALSE(handle.OpenRead(W(dir.path())));
  EXPECT_FALSE(handle.OpenRead(W(dir.path() / "missing")));
  EXPECT_FALSE(handle.OpenReadWrite(W(dir.path() / "missing")));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  EXPECT_FALSE(handle.IsOpen());

  char byte = 0;
  // The count starts at 7 so the test can see that a failed read on a closed handle resets it to
  // 0.
  DWORD count = 7;
  std::uint64_t value = 0;
  EXPECT_FALSE(handle.Read(&byte, 1, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(handle.GetSize(value));
  EXPECT_FALSE(handle.SetSize(0));
  EXPECT_FALSE(handle.GetTimes(nullptr, nullptr, nullptr));
}

TEST(FileHandleTest, TimesRoundTrip) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.WriteFile("t", "x");
  CFileHandle handle;
  ASSERT_TRUE(handle.OpenReadWrite(W(file)));
  const FILETIME access = UnixTimeToFileTime(1000000000);
  // The extra 7 ticks, 700 ns, test that sub-second precision survives the round trip. Null
  // arguments leave a time unset.
  const FILETIME write = UInt64ToFileTime(FileTimeToUInt64(UnixTimeToFileTime(1500000000)) + 7);
  ASSERT_TRUE(handle.SetTimes(nullptr, &access, &write));

  FILETIME creation, got_access, got_write;
  ASSERT_TRUE(handle.GetTimes(&creation, &got_access, &got_write));
  EXPECT_EQ(FileTimeToUInt64(got_access), FileTimeToUInt64(access));
  EXPECT_EQ(FileTimeToUInt64(got_write), FileTimeToUInt64(write));

  // Only the last-write time changes when it alone is given.
  const FILETIME later = UnixTimeToFileTime(1600000000);
  // The first argument is given too, yet the access time keeps its earlier value.
  ASSERT_TRUE(handle.SetTimes(&later, nullptr, &later));
  ASSERT_TRUE(handle.GetTimes(nullptr, &got_access, &got_write));
  EXPECT_EQ(FileTimeToUInt64(got_access), FileTimeToUInt64(access));
  EXPECT_EQ(FileTimeToUInt64(got_write), FileTimeToUInt64(later));
}

}  // namespace
}  // namespace LM
