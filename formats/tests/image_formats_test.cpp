/*
 * Checks the image-format singleton: which paths it accepts by the extension of their last
 * component, and the size and contents of its rows. It also checks the open-dialog filter it
 * builds, where a description and a pattern list alternate, separated by NULs, and an all-files
 * pair comes last.
 */
#include "formats/image_formats.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using LM::ImageFormats;

// Only the final extension counts: 'a.txt.png' passes and 'a.png.txt' fails. A dot in a folder
// name is ignored, while '.png' alone still counts. Null and a 300-character extension are
// refused.
TEST(ImageFormatsTest, DecidesByTheLastComponentsExtension) {
  struct {
    const wchar_t* path;
    bool supported;
  } const cases[] = {
      {L"/p/a.JPG", true},        {L"/p/a.Jpeg", true},       {L"/p/a.WebP", true},
      {L"/p/a.cut", true},        {L"/p/a.pnm", true},        {L"/p/a.jpc", true},
      {L"/p/a.ska", true},        {L"/p/a.txt.png", true},    {L"C:\\p\\a.tif", true},
      // Listed only by the file-type tables.
      {L"/p/a.jfif", false},      {L"/p/a.jif", false},       {L"/p/a.Cur", true},
      {L"/p/a.pict", false},      {L"/p/a.pbm", false},
      {L"", false},               {L"/p/noext", false},       {L"/p/a.", false},
      {L"/p/dir.png/file", false}, {L"C:\\dir.png\\file", false}, {L"/p/a.png.txt", false},
      {L"/p/.png", true},
  };
  const ImageFormats& formats = ImageFormats::GetInstance();
  for (const auto& c : cases) {
    EXPECT_EQ(formats.IsSupported(c.path), c.supported) << c.path;
  }
  EXPECT_FALSE(formats.IsSupported(nullptr));
  EXPECT_FALSE(formats.IsSupported((L"/p/a." + std::wstring(300, L'x')).c_str()));
}

// The 53 rows hold only 39 distinct extensions, so some extensions appear in more than one row,
// and each row carries its own family.
TEST(ImageFormatsTest, HoldsFiftyThreeRowsOfThirtyNineExtensions) {
  const auto& rows = ImageFormats::GetInstance().rows();
  ASSERT_EQ(rows.size(), 53u);
  std::set<std::wstring> distinct;
  for (const auto& row : rows) distinct.insert(row.extension);
  EXPECT_EQ(distinct.size(), 39u);
  EXPECT_EQ(rows[0].family, LM::kFormatFamilyBitmap);
  EXPECT_EQ(rows[18].extension, L"ico");
  EXPECT_EQ(rows[18].family, LM::kFormatFamilyIcon);
  EXPECT_EQ(rows.back().extension, L"psd");
}

TEST(ImageFormatsTest, OpenFilterListsEveryRowInOrder) {
  ImageFormats& formats = ImageFormats::GetInstance();
  // BuildOpenFilter returns a pointer into the string that filter() holds, so both must name the
  // same buffer.
  const wchar_t* built = formats.BuildOpenFilter();
  const std::wstring& filter = formats.filter();
  ASSERT_EQ(built, filter.c_str());

  const std::wstring description = filter.c_str();  // up to the first NUL
  EXPECT_TRUE(description.starts_with(L"所有支持的图片文件(bmp,wbmp,jpg,jpeg,"));
  EXPECT_TRUE(description.ends_with(L",tif,wap,psd)"));
  // Stepping past the description and its NUL lands on the pattern list.
  const std::wstring patterns = built + description.size() + 1;
  EXPECT_TRUE(patterns.starts_with(L"*.bmp;*.wbmp;*.jpg;"));
  EXPECT_TRUE(patterns.ends_with(L";*.wap;*.psd"));
  // The length is given explicitly because the literal holds embedded NULs that would otherwise
  // end it early.
  EXPECT_TRUE(filter.ends_with(std::wstring(L"\0All(*.*)\0*.*\0", 14)));
  // The caller's terminator makes the second NUL that ends the list.
  EXPECT_EQ(built[filter.size()], L'\0');
  EXPECT_EQ(filter.find(L'#'), std::wstring::npos);
}

}  // namespace
