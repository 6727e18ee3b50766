/*
 * Tests the packer's two steps together through Pack, which collects the folders' files and writes
 * them into one zip. Each package is then read back with ReadZip and checked for its entries,
 * their order, their fixed time and their encryption. One test packs the same files created in a
 * different order with different times and requires byte-equal packages. Another requires that
 * failed runs leave an earlier package untouched. SetUp sets TZ to UTC as the tool does, so the
 * zip's local DOS time reads back as kEntryTime.
 */
#include "res/tools/zip_packer.h"

#include <ctime>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "res/tools/tests/zip_reader.h"
#include "tests/support/test_env.h"

namespace LM::pack {
namespace {
namespace fs = std::filesystem;

// The contents cover a nested path, a name with a space, an empty file and a binary value; the
// explicit length 7 keeps the bytes after its embedded zero byte. "Z.txt" sorts first bytewise
// because 'Z' is below 'e'.
const std::map<std::string, std::string> kFiles = {
    {"uidef/xml_init.xml", "<uidef/>"},
    {"layout/XML_MAINWND.xml", "<SOUI><root/></SOUI>"},
    {"pic/Icon Name.png", std::string("\x89PNG\0\1\2", 7)},
    {"empty.txt", ""},
    {"Z.txt", "capital sorts first"},
};

class ZipPackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);  // as the packer's main does
    tzset();
  }

  // Packs folders into out; the error text when it fails.
  std::string Pack(const std::vector<fs::path>& folders, const fs::path& out,
                   const std::string& password = {}) {
    // Collection and writing run in the tool's order, and the first failure's message is returned.
    // An empty string means success, so a failure that left no text still returns something
    // non-empty.
    std::vector<PackageFile> files;
    std::string error;
    if (!CollectPackageFiles(folders, &files, &error) ||
        !WriteZipPackage(out, files, password, &error))
      return error.empty() ? "failed without a message" : error;
    return {};
  }

  // Reads a whole file as raw bytes, for comparing packages byte for byte.
  static std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  lumo::test::ScopedTempDir dir_;
};

TEST_F(ZipPackerTest, RoundTripSortedWithFixedTimesAndWithoutHiddenFiles) {
  fs::path source = dir_.path() / "src";
  for (const auto& [path, bytes] : kFiles) dir_.WriteFile("src/" + path, bytes);
  // A hidden file, a hidden folder and an empty folder must all be left out of the package.
  dir_.WriteFile("src/.layout.xml.swp", "editor litter");
  dir_.WriteFile("src/.git/HEAD", "ref");
  fs::create_directories(source / "empty_folder");

  // The "out" folder does not exist yet, so this also checks that the writer creates the output's
  // folder.
  ASSERT_EQ(Pack({source}, dir_.path() / "out/ui17.zip"), "");
  auto back = test::ReadZip((dir_.path() / "out/ui17.zip").string(), "", kEntryTime);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->files, kFiles);
  EXPECT_EQ(back->order, (std::vector<std::string>{"Z.txt", "empty.txt", "layout/XML_MAINWND.xml",
                                                   "pic/Icon Name.png", "uidef/xml_init.xml"}));
  // Every entry carries kEntryTime, whatever the source files' times.
  EXPECT_TRUE(back->allAtFixedTime);
  // Only the package: its temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "out"), fs::directory_iterator()),
            1);
}

TEST_F(ZipPackerTest, SameBytesWhateverTheFilesTimesAndCreationOrder) {
  for (const auto& [path, bytes] : kFiles) dir_.WriteFile("a/" + path, bytes);
  // Folder b gets the same files created in reverse order and dated 1000 hours back, and must
  // still give the same bytes.
  for (auto it = kFiles.rbegin(); it != kFiles.rend(); ++it) {
    fs::path file = dir_.WriteFile("b/" + it->first, it->second);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1000));
  }
  ASSERT_EQ(Pack({dir_.path() / "a"}, dir_.path() / "a.zip"), "");
  ASSERT_EQ(Pack({dir_.path() / "b"}, dir_.path() / "b.zip"), "");
  // Guards against two failed or empty reads comparing equal.
  EXPECT_FALSE(Bytes(dir_.path() / "a.zip").empty());
  EXPECT_EQ(Bytes(dir_.path() / "a.zip"), Bytes(dir_.path() / "b.zip"));
}

TEST_F(ZipPackerTest, PasswordPackageOpensOnlyWithItsPassword) {
  for (const auto& [path, bytes] : kFiles) dir_.WriteFile("skin/" + path, bytes);
  fs::path out = dir_.path() / "extendedSkin.snk";
  ASSERT_EQ(Pack({dir_.path() / "skin"}, out, "QWZTR"), "");

  auto back = test::ReadZip(out.string(), "QWZTR", kEntryTime);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->files, kFiles);
  EXPECT_TRUE(back->allEncrypted);
  // A different case, a prefix, a longer word and no password must all fail. With an empty
  // password ReadZip adds no passphrase, so the encrypted entries cannot be read.
  for (const char* wrong : {"qwztr", "QWZT", "QWZTRX", ""})
    EXPECT_FALSE(test::ReadZip(out.string(), wrong, kEntryTime)) << wrong;
  // The contents are not readable in the clear.
  EXPECT_EQ(Bytes(out).find("<SOUI><root/></SOUI>"), std::string::npos);
}

// Two folders merge at the root: "cursor/101.png" sorts before "layout/main.xml" even though the
// folders were given the other way round.
TEST_F(ZipPackerTest, MergesFoldersAndRefusesWhatCannotBePacked) {
  dir_.WriteFile("ui/layout/main.xml", "layout");
  dir_.WriteFile("drawn/cursor/101.png", "cursor");
  ASSERT_EQ(Pack({dir_.path() / "ui", dir_.path() / "drawn"}, dir_.path() / "merged.zip"), "");
  auto back = test::ReadZip((dir_.path() / "merged.zip").string(), "", kEntryTime);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->order, (std::vector<std::string>{"cursor/101.png", "layout/main.xml"}));

  // A path two folders provide, and a folder that is not there: no package,
  // and an earlier package of that name is left alone.
  dir_.WriteFile("twin/layout/main.xml", "other layout");
  // Every failure below happens while collecting files, before writing starts, so this earlier
  // file must keep its bytes.
  fs::path out = dir_.WriteFile("out.zip", "earlier package");
  std::string error = Pack({dir_.path() / "ui", dir_.path() / "twin"}, out);
  EXPECT_NE(error.find("layout/main.xml"), std::string::npos) << error;
  // A missing path, and a file given in place of a folder, both fail the folder check.
  EXPECT_NE(Pack({dir_.path() / "ui", dir_.path() / "absent"}, out), "");
  EXPECT_NE(Pack({dir_.path() / "ui/layout/main.xml"}, out), "");
  // Any byte of 0x7F or above makes a name not printable ASCII, so this name fails with the "not a
  // printable ASCII path" message.
  dir_.WriteFile("named/pic/图标.png", "picture");
  EXPECT_NE(Pack({dir_.path() / "named"}, out).find("ASCII"), std::string::npos);
  EXPECT_EQ(Bytes(out), "earlier package");
}

}  // namespace
}  // namespace LM::pack
