/*
 * Tests CFile, a file wrapper over integer POSIX descriptors, against real files in a scoped
 * temporary folder. The tests fix the meaning of its open flags (create, no-truncate, share
 * modes), close-on-exec, reads, writes, seeks and length changes, adopting and duplicating
 * descriptors, byte-range locks, refusal of non-regular files, and the static Rename and Remove
 * helpers. W turns a path into the wide string CFile takes. ReadAll reads what is on disk without
 * going through CFile. Inner blocks scope CFile objects so their destructors close them before the
 * next check.
 */
#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

// Converts a filesystem path to the wide string CFile's constructor and Open expect, through the
// native-path conversion.
std::wstring W(const fs::path& path) { return FromNativePath(path.string()); }

// Reads the whole file in binary through the standard library, so the checks do not depend on
// CFile's own reads.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CFileTest, CreateTruncatesUnlessOpenExistingIsAsked) {
  lumo::test::ScopedTempDir dir;
  const fs::path path = dir.WriteFile("a.bin", "0123456789");
  {
    // kNoTruncate keeps the 10 existing bytes even though kCreate is given.
    CFile keep(W(path).c_str(), CFile::kCreate | CFile::kNoTruncate | CFile::kModeReadWrite);
    ASSERT_GE(keep.handle(), 0);
    EXPECT_EQ(keep.GetLength(), 10u);
    // Origin 2 seeks from the end, so offset 0 lands at 10 and the write appends.
    ASSERT_EQ(keep.Seek(0, 2), 10u);
    EXPECT_TRUE(keep.Write("ab", 2));
  }
  EXPECT_EQ(ReadAll(path), "0123456789ab");
  {
    // Without kNoTruncate, kCreate empties an existing file.
    CFile truncate(W(path).c_str(), CFile::kCreate | CFile::kModeWrite);
    ASSERT_GE(truncate.handle(), 0);
    EXPECT_EQ(truncate.GetLength(), 0u);
  }
  EXPECT_EQ(ReadAll(path), "");

  // Without the create bit the file must exist; a new one is created with it.
  CFile missing;
  // The file does not exist yet, so opening without kCreate fails.
  EXPECT_FALSE(missing.Open(W(dir.path() / "new.bin").c_str(), CFile::kModeWrite));
  EXPECT_TRUE(missing.Open(W(dir.path() / "new.bin").c_str(), CFile::kCreate | CFile::kModeWrite));
  // The descriptor is never inherited by child processes.
  EXPECT_TRUE(::fcntl(missing.handle(), F_GETFD) & FD_CLOEXEC);
}

TEST(CFileTest, ReadWriteSeekAndSetLength) {
  lumo::test::ScopedTempDir dir;
  const fs::path path = dir.path() / "rw.bin";
  CFile file(W(path).c_str(), CFile::kCreate | CFile::kModeReadWrite);
  ASSERT_GE(file.handle(), 0);
  // A zero-byte write returns false, so callers cannot read false as a failed non-empty write.
  EXPECT_FALSE(file.Write("x", 0));  // an empty write is no success
  const std::string big(1 << 20, 'z');
  ASSERT_TRUE(file.Write(big.data(), static_cast<std::uint32_t>(big.size())));
  EXPECT_EQ(file.GetPosition(), big.size());

  EXPECT_TRUE(file.SetLength(5));
  EXPECT_EQ(file.GetLength(), 5u);
  EXPECT_EQ(file.GetPosition(), 5u);  // the position sits at the new end

  char buffer[8] = {};
  // Origin 0 counts from the start.
  EXPECT_EQ(file.Seek(1, 0), 1u);
  EXPECT_EQ(file.Read(buffer, 0), 0u);
  // From position 1 in a 5-byte file only 4 of the 8 requested bytes remain.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
  // From the end: 5 - 2 = 3.
  EXPECT_EQ(file.Seek(-2, 2), 3u);
  // Origins other than 0, 1 and 2 are rejected with kInvalidPosition.
  EXPECT_EQ(file.Seek(0, 7), CFile::kInvalidPosition);
  file.Flush();
  // DirectBuffer with all-zero arguments returns 0.
  EXPECT_EQ(file.DirectBuffer(0, 0, 0, 0), 0u);
}

TEST(CFileTest, AdoptedDescriptorStaysOpenAndReopenClosesOwnOne) {
  lumo::test::ScopedTempDir dir;
  const fs::path path = dir.WriteFile("a.bin", "abc");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    // Constructing from a raw descriptor adopts it without taking ownership, so the destructor
    // leaves it open.
    CFile adopted(fd);
    EXPECT_FALSE(adopted.close_on_destroy());
    EXPECT_EQ(adopted.GetLength(), 3u);
  }
  // F_GETFD still reports the flag only because the descriptor survived the CFile's destruction;
  // on a closed descriptor it would return -1.
  EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);  // still open
  ::close(fd);

  CFile file;
  ASSERT_TRUE(file.Open(W(path).c_str(), CFile::kModeRead | CFile::kShareRead));
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = open_descriptors();
  // Opening an already open CFile again must close its current descriptor first, so the count in
  // /proc/self/fd is unchanged.
  ASSERT_TRUE(file.Open(W(path).c_str(), CFile::kModeRead | CFile::kShareRead));
  EXPECT_EQ(open_descriptors(), before);  // the first descriptor was closed, not leaked

  // Duplicate gives a separate descriptor that the copy owns and closes itself.
  std::unique_ptr<CFile> copy = file.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->handle(), file.handle());
  EXPECT_TRUE(copy->close_on_destroy());
  file.Close();
  EXPECT_EQ(file.handle(), -1);
  EXPECT_EQ(copy->GetLength(), 3u);  // the duplicate lives on its own
  // A closed CFile has nothing to duplicate and returns null.
  EXPECT_EQ(file.Duplicate(), nullptr);
}

TEST(CFileTest, ShareModesAndRangeLocks) {
  lumo::test::ScopedTempDir dir;
  const std::wstring path = W(dir.WriteFile("lock.bin", "0123456789"));

  {
    // With no share flag the open is exclusive, so later opens of the same path fail whatever they
    // ask for.
    CFile exclusive(path.c_str(), CFile::kModeReadWrite);
    ASSERT_GE(exclusive.handle(), 0);
    CFile second;
    EXPECT_FALSE(second.Open(path.c_str(), CFile::kModeRead | CFile::kShareRead));
    EXPECT_FALSE(second.Open(path.c_str(), CFile::kModeRead));
    // A refused create must not have emptied the held file.
    EXPECT_FALSE(second.Open(path.c_str(), CFile::kCreate | CFile::kModeWrite | CFile::kShareReadWrite));
    // The refused create-and-write open must not have truncated the file before being refused.
    EXPECT_EQ(exclusive.GetLength(), 10u);
  }
  {
    // The reader allows others to read and write; the writer allows only reading, which is
    // compatible with the reader's own read access.
    CFile reader(path.c_str(), CFile::kModeRead | CFile::kShareReadWrite);
    CFile writer(path.c_str(), CFile::kModeWrite | CFile::kShareRead);
    ASSERT_GE(reader.handle(), 0);
    ASSERT_GE(writer.handle(), 0);

    // Locks bytes 2 to 5.
    EXPECT_TRUE(writer.LockRange(2, 4));
    EXPECT_FALSE(reader.LockRange(3, 1));  // overlaps the writer's range
    // Bytes 6 and 7 lie just past the writer's range, so they do not overlap.
    EXPECT_TRUE(reader.LockRange(6, 2));
    // A zero-length range is refused.
    EXPECT_FALSE(writer.LockRange(0, 0));
    // After the writer unlocks, the range that overlapped before can be locked.
    EXPECT_TRUE(writer.UnlockRange(2, 4));
    EXPECT_TRUE(reader.LockRange(3, 1));
  }
}

// Open accepts only regular files; FIFOs and directories are refused.
TEST(CFileTest, OnlyRegularFilesOpen) {
  lumo::test::ScopedTempDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each would block or misbehave on a FIFO without a peer; all fail at once.
  for (const std::uint32_t mode : {CFile::kModeRead, CFile::kModeWrite, CFile::kModeReadWrite,
                                   CFile::kCreate | CFile::kModeWrite}) {
    CFile file;
    // A failed open leaves the handle at -1.
    EXPECT_FALSE(file.Open(W(fifo).c_str(), mode)) << mode;
    EXPECT_EQ(file.handle(), -1);
  }
  CFile folder;
  EXPECT_FALSE(folder.Open(W(dir.path()).c_str(), CFile::kModeRead));
}

// Rename refuses to overwrite an existing target, and Remove deletes files but not directories.
TEST(CFileTest, RenameNeverReplacesAndRemoveDeletesFilesOnly) {
  lumo::test::ScopedTempDir dir;
  const std::wstring a = W(dir.WriteFile("a", "1"));
  const std::wstring b = W(dir.WriteFile("b", "2"));
  // The target b exists, so the rename fails and b keeps its content.
  EXPECT_FALSE(CFile::Rename(a.c_str(), b.c_str()));
  EXPECT_EQ(ReadAll(dir.path() / "b"), "2");
  EXPECT_TRUE(CFile::Rename(a.c_str(), W(dir.path() / "c").c_str()));
  EXPECT_TRUE(CFile::Remove(b.c_str()));
  EXPECT_FALSE(fs::exists(dir.path() / "b"));
  fs::create_directory(dir.path() / "d");
  // Remove refuses a directory, even an empty one.
  EXPECT_FALSE(CFile::Remove(W(dir.path() / "d").c_str()));
}

}  // namespace
}  // namespace LM
