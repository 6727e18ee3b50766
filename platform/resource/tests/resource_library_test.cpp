/*
 * Tests CResourceLibrary and CResourceIndex against a temporary program folder built by the
 * fixture: package 17 holds a hand-written index, pictures and a cursor, package 19 holds
 * arbitrary bytes and package 20 is an empty file. The index text mixes valid entries with ones
 * the parser must skip, so each test checks both what is found and what is dropped. The last
 * library tests build their own folders, to show that the index is looked for again until it
 * appears and that pictures follow whatever package lies on disk.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/resource/resource_index.h"
#include "platform/resource/resource_library.h"
#include "tests/support/zip_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

using soui_test::MakeZip;

// Shows a cleared record as "<empty>", so one comparison covers both the bytes and the empty case.
std::string RecordBytes(const ResourceRecord& record) {
  if (!record.data) return "<empty>";
  return std::string(static_cast<const char*>(record.data), static_cast<size_t>(record.size));
}

// Id 7 appears twice to show that the first entry wins, and id 0 is never stored. Cursor 102 names
// a picture the package lacks, and 103 has a negative hot spot. In table 1000 the 0x1FFFF key and
// the "meta" modifier each drop their entry, which leaves four.
const char kIndex[] = R"(<resources>
  <strings>
    <string id="7">Lumo图片查看器</string>
    <string id="0x10">hex id</string>
    <string id="7">second of the same id</string>
    <string id="0">never</string>
  </strings>
  <cursors>
    <cursor id="101" file="cursor/101.png" hotx="16" hoty="3"/>
    <cursor id="102" file="cursor/missing.png" hotx="1" hoty="1"/>
    <cursor id="103" file="cursor/101.png" hotx="-1" hoty="1"/>
  </cursors>
  <accelerators id="1000">
    <accel key="0x4F" modifiers="ctrl" command="1"/>
    <accel key="0x41" modifiers="ctrl+alt" command="4"/>
    <accel key="0x2E" command="7"/>
    <accel key="0x1FFFF" command="8"/>
    <accel key="0x43" modifiers="meta" command="8"/>
    <accel key="0x74" modifiers="shift" command="9"/>
  </accelerators>
</resources>)";

// A program folder with package 17 (index, pictures, a cursor) and package 19.
class ResourceLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both "PIC/ok_btn_nor" and "pic/ok_btn_nor.png" exist so the picture test can check which one
    // a name picks.
    package17_ = MakeZip({
        {"module/index.xml", kIndex},
        {"pic/CROP_BG.png", "crop background"},
        {"PIC/ok_btn_nor", "exact name"},
        {"pic/ok_btn_nor.png", "with extension"},
        {"cursor/101.png", "cursor picture"},
        {"layout/XML_MAINWND.xml", "<SOUI/>"},
    });
    dir_.WriteFile("res/ui17.zip", package17_);
    dir_.WriteFile("res/ui19.zip", "any bytes at all");
    // An empty package file must count as missing.
    dir_.WriteFile("res/ui20.zip", "");
  }

  std::string Folder() const { return dir_.path().string() + "/"; }

  lumo::test::ScopedTempDir dir_;
  std::string package17_;
};

TEST_F(ResourceLibraryTest, PackagesByNumberAndRelease) {
  CResourceLibrary library(Folder());
  // Junk in the record shows that GetPackage overwrites it rather than relying on a cleared
  // record.
  ResourceRecord record{reinterpret_cast<void*>(1), 5, 99};
  ASSERT_TRUE(library.GetPackage(17, &record));
  EXPECT_EQ(RecordBytes(record), package17_);
  CResourceLibrary::Release(&record);
  EXPECT_EQ(record.data, nullptr);
  EXPECT_EQ(record.size, 0);
  CResourceLibrary::Release(&record);  // twice is harmless
  CResourceLibrary::Release(nullptr);

  ASSERT_TRUE(library.GetPackage(19, &record));
  EXPECT_EQ(RecordBytes(record), "any bytes at all");
  CResourceLibrary::Release(&record);

  // Absent, empty, and numbers that name no file all leave the record empty,
  // even when it held something before.
  for (int number : {18, 20, 0, -17}) {
    record = ResourceRecord{reinterpret_cast<void*>(1), 0, 42};
    EXPECT_FALSE(library.GetPackage(number, &record)) << number;
    EXPECT_EQ(record.data, nullptr) << number;
    EXPECT_EQ(record.size, 0) << number;
  }
  // A null record is refused.
  EXPECT_FALSE(library.GetPackage(17, nullptr));
}

TEST_F(ResourceLibraryTest, PicturesByName) {
  CResourceLibrary library(Folder());
  struct Case {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"CROP_BG", "crop background"},
      {"crop_bg", "crop background"},
      {"CROP_BG.png", "crop background"},
      {"OK_BTN_NOR", "exact name"},  // the file without extension wins
      {"NEXTBTN_NOR", "<empty>"},
      {"", "<empty>"},
      {"../layout/XML_MAINWND.xml", "<empty>"},
      {"..\\layout\\XML_MAINWND", "<empty>"},
      {"../module/index", "<empty>"},
  };
  // Names with a slash or backslash, or with a leading dot, are refused by IsPlainName before the
  // package is opened.
  for (const Case& c : cases) {
    ResourceRecord record{};
    // LoadPicture must return true exactly when bytes are expected, and the record must be empty
    // otherwise.
    EXPECT_EQ(library.LoadPicture(c.name, &record), std::string(c.bytes) != "<empty>") << c.name;
    EXPECT_EQ(RecordBytes(record), c.bytes) << c.name;
    CResourceLibrary::Release(&record);
  }
}

TEST_F(ResourceLibraryTest, StringsByNumber) {
  CResourceLibrary library(Folder());
  wchar_t buffer[64];
  // String 7 is the first of the two id-7 entries: nine characters after UTF-8 decoding.
  EXPECT_EQ(library.LoadString(7, buffer, 64), 9);
  EXPECT_STREQ(buffer, L"Lumo图片查看器");
  // The index writes this id as "0x10", and it is found as 16.
  EXPECT_EQ(library.LoadString(16, buffer, 64), 6);
  EXPECT_STREQ(buffer, L"hex id");
  // Cut to the room there is, always terminated.
  EXPECT_EQ(library.LoadString(7, buffer, 5), 4);
  EXPECT_STREQ(buffer, L"Lumo");
  // Capacity 1 leaves room only for the terminator.
  EXPECT_EQ(library.LoadString(7, buffer, 1), 0);
  EXPECT_STREQ(buffer, L"");
  // 0 is refused outright and 8 and 10 are absent; each call must still leave an empty string in
  // the buffer.
  for (unsigned id : {0u, 8u, 10u}) {
    buffer[0] = L'x';
    EXPECT_EQ(library.LoadString(id, buffer, 64), 0) << id;
    EXPECT_STREQ(buffer, L"") << id;
  }
  // Without a buffer, or with no room, the call returns 0.
  EXPECT_EQ(library.LoadString(7, nullptr, 64), 0);
  EXPECT_EQ(library.LoadString(7, buffer, 0), 0);
}

TEST_F(ResourceLibraryTest, AcceleratorTable) {
  CResourceLibrary library(Folder());
  // The key past 16 bits and the unknown modifier are dropped.
  ASSERT_EQ(library.CopyAccelerators(1000, nullptr, 0), 4);
  ResourceAccel entries[8] = {};
  // Of the six entries four survive, in index order.
  ASSERT_EQ(library.CopyAccelerators(1000, entries, 8), 4);
  const uint8_t base = kAccelVirtKey | kAccelNoInvert;
  EXPECT_EQ(entries[0].fVirt, base | kAccelControl);
  EXPECT_EQ(entries[0].key, 0x4F);
  EXPECT_EQ(entries[0].cmd, 1);
  EXPECT_EQ(entries[1].fVirt, base | kAccelControl | kAccelAlt);
  EXPECT_EQ(entries[2].fVirt, base);
  EXPECT_EQ(entries[2].cmd, 7);
  EXPECT_EQ(entries[3].fVirt, base | kAccelShift);

  ResourceAccel two[2] = {};
  // With room for two, only the first two are copied; the second is the Ctrl+Alt entry.
  EXPECT_EQ(library.CopyAccelerators(1000, two, 2), 2);
  EXPECT_EQ(two[1].key, 0x41);
  // An unknown table gives 0 even when a buffer is given.
  EXPECT_EQ(library.CopyAccelerators(1001, entries, 8), 0);
}

TEST_F(ResourceLibraryTest, CursorsWithTheirHotSpot) {
  CResourceLibrary library(Folder());
  ResourceRecord record{};
  int x = -1, y = -1;
  // The hot spot of 101 comes from its hotx and hoty.
  ASSERT_TRUE(library.LoadCursor(101, &record, &x, &y));
  EXPECT_EQ(RecordBytes(record), "cursor picture");
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 3);
  CResourceLibrary::Release(&record);
  // Listed but without its picture; listed with a bad hot spot; not listed.
  for (int id : {102, 103, 104}) {
    // Each failure must also leave the record empty.
    EXPECT_FALSE(library.LoadCursor(id, &record, &x, &y)) << id;
    EXPECT_EQ(record.data, nullptr) << id;
  }
}

// Only a failed index is looked for again: each look-up reads package 17 anew until a valid index
// is there, and from then on string 7 is found.
TEST(ResourceLibrary, WithoutPackageOrIndexEverythingIsEmptyUntilItAppears) {
  lumo::test::ScopedTempDir dir;
  CResourceLibrary library(dir.path().string());  // no trailing "/" on purpose
  wchar_t buffer[16];
  ResourceRecord record{};
  EXPECT_EQ(library.CopyAccelerators(1000, nullptr, 0), 0);
  EXPECT_FALSE(library.LoadPicture("CROP_BG", &record));
  EXPECT_FALSE(library.GetPackage(17, &record));

  // A file that is no valid zip gives neither strings nor pictures.
  dir.WriteFile("res/ui17.zip", "PK\3\4 this is no zip");
  EXPECT_EQ(library.LoadString(7, buffer, 16), 0);
  EXPECT_FALSE(library.LoadPicture("CROP_BG", &record));

  // A document with another root fails Parse and is not kept.
  dir.WriteFile("res/ui17.zip", MakeZip({{"module/index.xml", "<other/>"}}));
  EXPECT_EQ(library.CopyAccelerators(1000, nullptr, 0), 0);

  dir.WriteFile("res/ui17.zip", MakeZip({{"module/index.xml", kIndex}}));
  EXPECT_EQ(library.LoadString(7, buffer, 16), 9);
}

// Pictures are read on every call, so after the package is replaced by rename the new content is
// served, and a picture that was only in the old package is gone.
TEST(ResourceLibrary, PicturesFollowThePackageReplacedOnDisk) {
  lumo::test::ScopedTempDir dir;
  CResourceLibrary library(dir.path().string() + "/");
  ResourceRecord record{};
  dir.WriteFile("res/ui17.zip", MakeZip({{"pic/A.png", "first"}, {"pic/B.png", "b"}}));
  ASSERT_TRUE(library.LoadPicture("A", &record));
  EXPECT_EQ(RecordBytes(record), "first");
  CResourceLibrary::Release(&record);

  // An update puts a new package in place: its pictures, not the old ones.
  const std::filesystem::path next = dir.WriteFile("next.zip", MakeZip({{"pic/A.png", "second one"}}));
  std::filesystem::rename(next, dir.path() / "res/ui17.zip");
  ASSERT_TRUE(library.LoadPicture("A", &record));
  EXPECT_EQ(RecordBytes(record), "second one");
  CResourceLibrary::Release(&record);
  EXPECT_FALSE(library.LoadPicture("B", &record));

  // With the package removed, the picture is gone too.
  std::filesystem::remove(dir.path() / "res/ui17.zip");
  EXPECT_FALSE(library.LoadPicture("A", &record));
}

TEST(ResourceIndex, RefusesWhatIsNotAnIndex) {
  CResourceIndex index;
  // Empty text and an unclosed root fail to load, a document with another root is refused, and an
  // empty resources element is accepted.
  EXPECT_FALSE(index.Parse(""));
  EXPECT_FALSE(index.Parse("<resources>"));
  EXPECT_FALSE(index.Parse("<strings><string id=\"1\">x</string></strings>"));
  EXPECT_TRUE(index.Parse("<resources/>"));
  // Only "010" survives, as decimal 10; the negative id, the id with a trailing letter and the
  // 33-bit id are skipped without failing the parse.
  EXPECT_TRUE(index.Parse(
      "<resources><strings><string id=\"010\">ten</string><string id=\"-1\">no</string>"
      "<string id=\"1x\">no</string><string id=\"4294967296\">no</string></strings></resources>"));
  ASSERT_NE(index.FindString(10), nullptr);
  EXPECT_EQ(*index.FindString(10), L"ten");
  EXPECT_EQ(index.FindString(8), nullptr);
  EXPECT_EQ(index.FindString(1), nullptr);
  EXPECT_EQ(index.FindString(0), nullptr);
}

}  // namespace
}  // namespace LM
