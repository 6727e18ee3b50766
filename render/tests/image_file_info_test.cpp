/*
 * Tests that FormatFileSizeText turns byte counts into size text, and that FillImageFileInfo fills
 * an ImageFileInfo's text slots from a path, a pixel size, a metadata map and a format lookup. The
 * fill reads the size and name from the file on disk, asks the lookup for the format name, and
 * keeps the metadata pointer as given. One record is filled again and again, so a slot the fill
 * does not set keeps its earlier text. A zero width or height, or an empty path, makes the fill
 * fail and leaves the record unchanged.
 */
#include "render/views/image_file_info.h"

#include <gtest/gtest.h>

#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

TEST(FileSizeText, Units) {
  const struct {
    std::uint64_t bytes;
    const wchar_t* text;
  } cases[] = {
      {0, L"0"},
      {512, L"512"},
      {1023, L"1023"},
      {1024, L"1 KB"},
      {1034, L"1 KB"},
      {1127, L"1.10 KB"},
      {1536, L"1.50 KB"},
      {1024 + 20, L"1.01 KB"},
      {2560000, L"2.44MB"},
      {3ull << 30, L"3GB"},
      {6ull << 30, L"6GB"},
      {5ull << 40, L"5TB"},
      {1ull << 50, L""},
  };
  // The byte count goes into any failure message, so the failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(FormatFileSizeText(c.bytes), c.text) << c.bytes;
}

TEST(ImageFileInfoFill, FieldsFromTheFile) {
  lumo::test::ScopedTempDir dir;
  const auto path = dir.path() / "Shot.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG, lumo::test::MakePicture(3, 2, 24, lumo::test::Distinct), path));
  const auto size = std::filesystem::file_size(path);
  MetadataMap tags{{L"Make", L"Lumo"}};
  int asked = -1;
  // Records the format asked for and names only PNG; for any other format it returns false without
  // touching the description.
  auto lookup = [&](int fif, std::wstring* description) {
    asked = fif;
    if (fif != FIF_PNG) return false;
    *description = L"PNG file";
    return true;
  };
  ImageFileInfo info;
  ASSERT_TRUE(FillImageFileInfo(info, path.wstring(), 640, 480, &tags, lookup));
  EXPECT_EQ(asked, FIF_PNG);
  EXPECT_EQ(info.text[kInfoFileSize], FormatFileSizeText(size));
  EXPECT_EQ(info.text[kInfoWidth], L"640");
  EXPECT_EQ(info.text[kInfoHeight], L"480");
  EXPECT_EQ(info.text[kInfoFileName], L"Shot.png");
  EXPECT_EQ(info.text[kInfoListedName], L"Shot.png");
  EXPECT_EQ(info.text[kInfoFormatName], L"PNG file");
  EXPECT_TRUE(info.text[kInfoCreated].empty());
  EXPECT_EQ(info.metadata, &tags);

  // Not a picture, and gone: the format name stays, size and names reset.
  const auto text = dir.WriteFile("notes.txt", "plain text");
  // The lookup refuses the text file, so the format name from the PNG fill stays.
  ASSERT_TRUE(FillImageFileInfo(info, text.wstring(), 1, 1, nullptr, lookup));
  EXPECT_EQ(info.text[kInfoFormatName], L"PNG file");
  EXPECT_EQ(info.text[kInfoFileName], L"notes.txt");
  std::filesystem::remove(text);
  // Once the file is removed its size reads as "0" and its name is cleared.
  ASSERT_TRUE(FillImageFileInfo(info, text.wstring(), 1, 1, nullptr, lookup));
  EXPECT_EQ(info.text[kInfoFileSize], L"0");
  EXPECT_TRUE(info.text[kInfoFileName].empty());
}

TEST(ImageFileInfoFill, NoPictureNoRecord) {
  ImageFileInfo info;
  info.text[kInfoWidth] = L"kept";
  // Each call is refused before any slot is written, so the width set by hand survives all three.
  EXPECT_FALSE(FillImageFileInfo(info, L"/tmp/x.png", 0, 10, nullptr, nullptr));
  EXPECT_FALSE(FillImageFileInfo(info, L"/tmp/x.png", 10, 0, nullptr, nullptr));
  EXPECT_FALSE(FillImageFileInfo(info, L"", 10, 10, nullptr, nullptr));
  EXPECT_EQ(info.text[kInfoWidth], L"kept");
}

}  // namespace
}  // namespace LM
