/*
 * Checks that RegularFile::Open accepts regular files, directly or through a symlink, and reads
 * them at an offset, whole, or as a stdio stream, and that it refuses everything else with a
 * reason. A missing, unnamed or permission-locked file gives kUnreadable. FIFOs, sockets, device
 * links and folders give kNotRegular, and each refusal must come within a time bound.
 */
#include "platform/base/regular_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/tests/special_files.h"
#include "tests/support/test_env.h"

namespace base {
namespace {

TEST(RegularFileTest, OpensRegularFilesAndReadsThem) {
  lumo::test::ScopedTempDir dir;
  const auto path = dir.WriteFile("bytes.bin", "0123456789");
  const auto link = dir.path() / "link.bin";
  std::filesystem::create_symlink(path, link);

  // The symlink must behave exactly like its target, with the same size and contents.
  for (const auto& name : {path, link}) {
    RegularFile file = RegularFile::Open(name.string());
    ASSERT_TRUE(file.IsValid()) << name;
    EXPECT_EQ(file.error(), FileOpenError::kNone);
    EXPECT_EQ(file.size(), 10u);
    char middle[4] = {};
    ASSERT_TRUE(file.ReadAt(3, middle, 3));
    EXPECT_STREQ(middle, "345");
    // Offset 8 plus 3 bytes would need byte 10 of a 10-byte file, so the test expects failure
    // rather than a short read.
    EXPECT_FALSE(file.ReadAt(8, middle, 3));  // past the end

    std::vector<std::uint8_t> all;
    // A limit of 9 is below the size of 10, so ReadAll refuses, while a limit of 10 is enough.
    EXPECT_FALSE(file.ReadAll(&all, 9));
    ASSERT_TRUE(file.ReadAll(&all, 10));
    EXPECT_EQ(std::string(all.begin(), all.end()), "0123456789");

    // The stream starts at the beginning on every call, whatever read before.
    std::FILE* stream = file.Stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fgetc(stream), '0');
    EXPECT_EQ(std::fgetc(file.Stream()), '0');
  }
}

TEST(RegularFileTest, ReasonsForWhatCannotBeOpened) {
  lumo::test::ScopedTempDir dir;
  EXPECT_EQ(RegularFile::Open("").error(), FileOpenError::kUnreadable);
  EXPECT_EQ(RegularFile::Open((dir.path() / "missing").string()).error(),
            FileOpenError::kUnreadable);
  const auto locked = dir.WriteFile("locked.bin", "x");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  // Root bypasses file permissions, so the permission check only runs for other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(RegularFile::Open(locked.string()).error(), FileOpenError::kUnreadable);
  }
}

// Nothing but a regular file is opened, and nothing blocks on the way.
TEST(RegularFileTest, RefusesFifoSocketDeviceAndFolderWithoutBlocking) {
  lumo::test::ScopedTempDir dir;
  int socketFd = -1;
  const auto files = lumo::test::MakeSpecialFiles(dir.path(), &socketFd);
  ASSERT_EQ(files.size(), 4u);  // FIFO, socket, device link, folder
  for (const auto& special : files) {
    RegularFile file;
    // FinishesWithin gets the FIFO's path, which is the first entry, so that a blocked open can be
    // released by opening a writer on it.
    EXPECT_TRUE(lumo::test::FinishesWithin(
        [&] { file = RegularFile::Open(special.path.string()); }, files.front().path))
        << special.kind;
    EXPECT_FALSE(file.IsValid()) << special.kind;
    EXPECT_EQ(file.error(), FileOpenError::kNotRegular) << special.kind;
    EXPECT_EQ(file.Stream(), nullptr);
  }
  // MakeSpecialFiles leaves the listening socket open for the caller to close.
  if (socketFd >= 0) ::close(socketFd);
}

}  // namespace
}  // namespace base
