/*
 * Checks the file-type tables through their static helpers: the strict extension test, the looser
 * name test, the lookup of a format number from extension text, and the sizes and sharing of the
 * open, grouped and save lists. It also checks case-blind pattern matching and the dialog filter
 * text built from a list. The last test loads the language files and switches the current
 * language. It then checks every list's descriptions in Chinese, and that a list taken in English
 * keeps its English text. Each table-driven case streams its input into the failure message, so a
 * failing row names itself.
 */
#include "formats/file_types.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/lang_manager.h"

namespace {

using LM::FileTypes;

// Each case pairs a path with whether IsSupportedExtension accepts it. Case is ignored, and either
// slash ends a component, so a dot in a folder name ('x.png/file') does not count. An empty path,
// a trailing dot and a name with no dot are refused, and so are some extensions the looser name
// test accepts, such as jfif.
TEST(FileTypesTest, ExtensionTestFollowsTheSinglePatternList) {
  struct {
    const wchar_t* path;
    bool supported;
  } const cases[] = {
      {L"/p/a.PNG", true},  {L"/p/a.jif", true},  {L"/p/a.j2c", true},  {L"/p/a.wbm", true},
      {L"/p/a.bw", true},   {L"/p/a.cut", true},  {L"C:\\p\\a.Tif", true},
      // Cursor files are cursors, not CUT pictures.
      {L"/p/a.cur", true}, {L"/p/a.CUR", true}, {L"/p/a.jfif", false}, {L"/p/a.cr2", false}, {L"/p/a.dng", false},
      {L"/p/noext", false}, {L"/p/x.png/file", false}, {L"C:\\x.png\\file", false},
      {L"", false},         {L"/p/a.", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTypes::IsSupportedExtension(c.path), c.supported) << c.path;
  }
}

// IsImageFileName compares prefixes: 'a.bmpx' passes because its extension begins with a listed
// one. 'a.jp' fails because it is only part of one, and 'a.tif' and 'a.gif' fail, so this list
// differs from the one IsSupportedExtension uses.
TEST(FileTypesTest, LooserNameTestComparesPrefixes) {
  struct {
    const wchar_t* name;
    bool image;
  } const cases[] = {
      {L"a.JPEG", true}, {L"a.bmpx", true}, {L"a.wbmp", true}, {L"a.jfif", true},
      {L"C:\\x.png\\file", true},  // meant for a bare name: it looks past separators
      {L"a.tif", false}, {L"a.gif", false}, {L"a.jp", false}, {L"noext", false}, {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTypes::IsImageFileName(c.name), c.image) << c.name;
  }
  // A null name gives false rather than being read.
  EXPECT_FALSE(FileTypes::IsImageFileName(nullptr));
}

// The expected numbers are positions in the format table. The lookup is case-sensitive, so '.PNG'
// gives -1, and empty or unknown text also gives -1.
TEST(FileTypesTest, FormatIdIsTheFirstEntryContainingTheText) {
  struct {
    const wchar_t* text;
    int format;
  } const cases[] = {
      {L".wbmp", 19}, {L".webp", 35}, {L".pict", 33}, {L".tif", 18}, {L".jpe", 2},
      {L".cut", 21},  {L".cur", 1},  {L".PNG", -1},  {L".xyz", -1}, {L"", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTypes::FormatIdFromExtension(c.text), c.format) << c.text;
  }
}

// NewOpenList hands the caller a fresh list of 53 rows whose pattern texts are all distinct, and
// OpenListVector returns equal content.
TEST(FileTypesTest, ListsHaveTheirSizesAndOwnership) {
  const auto open = FileTypes::NewOpenList();
  ASSERT_EQ(open->size(), 53u);
  std::set<std::wstring> patterns;
  for (const auto& record : *open) patterns.insert(record.patterns);
  EXPECT_EQ(patterns.size(), 53u);
  EXPECT_EQ((*open)[8].description, L"CUT file");
  EXPECT_EQ((*open)[8].patterns, L"*.cut");
  EXPECT_EQ(FileTypes::OpenListVector(), *open);

  // A stale row with a made-up format number shows that FillOpenList replaces the vector's
  // contents rather than appending to them.
  LM::FileTypeList refilled = {{L"stale", L"*.x", 99}};
  FileTypes::FillOpenList(refilled);
  EXPECT_EQ(refilled, *open);

  const auto grouped = FileTypes::FillGroupedOpenList();
  const auto again = FileTypes::FillGroupedOpenList();
  ASSERT_EQ(grouped->size(), 32u);
  // Distinct pointers with equal contents: each call to FillGroupedOpenList builds a new 32-row
  // list that the caller owns.
  EXPECT_NE(grouped.get(), again.get());
  EXPECT_EQ(*grouped, *again);
  EXPECT_EQ((*grouped)[9].patterns, L"*.cut");

  // The same address on both calls shows that each save list is one shared object, not rebuilt per
  // call.
  EXPECT_EQ(&FileTypes::FillSaveListA(), &FileTypes::FillSaveListA());
  EXPECT_EQ(FileTypes::FillSaveListA().size(), 4u);
  EXPECT_EQ(FileTypes::FillSaveListA()[3].patterns, L"*.jpg;*.jpeg;*.jpe;*.jfif");
  ASSERT_EQ(FileTypes::FillSaveListB().size(), 3u);
  EXPECT_EQ(FileTypes::FillSaveListB()[1].description, L"JPG file");
  EXPECT_EQ(FileTypes::FillSaveListC()[1].patterns, L"*.jpg;*.jpeg;*.jpe;*.jif");
}

// MatchesAnyPattern tests a name against each row's '*.ext' patterns without regard to case. A
// bare 'png' with no dot matches none of them.
TEST(FileTypesTest, PatternsMatchIgnoringCase) {
  const auto grouped = FileTypes::FillGroupedOpenList();
  EXPECT_TRUE(FileTypes::MatchesAnyPattern(L"shot.DSC", *grouped));
  EXPECT_TRUE(FileTypes::MatchesAnyPattern(L"a.Pict", *grouped));
  EXPECT_TRUE(FileTypes::MatchesAnyPattern(L"a.cur", *grouped));
  // Nothing here reads a raw fax.
  EXPECT_FALSE(FileTypes::MatchesAnyPattern(L"fax.g3", *grouped));
  EXPECT_FALSE(FileTypes::MatchesAnyPattern(L"png", *grouped));

  // PatternItems splits every row's semicolon-separated patterns into single items, giving 66
  // items from the 32 grouped rows, starting with '*.png'.
  const auto items = FileTypes::PatternItems(*grouped);
  EXPECT_EQ(items.size(), 66u);
  EXPECT_EQ(items.front(), L"*.png");
}

// BuildDialogFilter writes each row as its description followed by its patterns in parentheses,
// with ';' turned into spaces and ';;' between rows. An empty list gives empty text.
TEST(FileTypesTest, DialogFilterNamesEachEntryWithItsPatterns) {
  const std::wstring filter = FileTypes::BuildDialogFilter(FileTypes::FillSaveListB());
  EXPECT_EQ(filter,
            L"PNG file(*.png);;JPG file(*.jpg *.jpeg *.jpe *.jfif);;BMP file(*.bmp)");
  EXPECT_EQ(FileTypes::BuildDialogFilter({}), L"");
}

// Every list a dialog names its types from says "file" in the user's
// language, and a list taken before a language change keeps its texts.
TEST(FileTypesTest, ListsNameTheTypesInTheUsersLanguage) {
  // LUMO_SOURCE_DIR names the source tree when set. Otherwise, going up two folders from this
  // file's folder (formats/tests) reaches it.
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  const std::filesystem::path folder =
      source ? std::filesystem::path(source)
             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  ASSERT_TRUE(LM::CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", (folder / "res" / "lang").wstring()));
  LM::SetCurrentLanguage("English");
  const LM::FileTypeList& english = FileTypes::FillSaveListB();
  EXPECT_EQ(FileTypes::BuildDialogFilter(english),
            L"PNG file(*.png);;JPG file(*.jpg *.jpeg *.jpe *.jfif);;BMP file(*.bmp)");

  // After the switch, a fresh fetch of save list B yields Chinese descriptions, while `english`
  // still refers to the list taken before the switch.
  LM::SetCurrentLanguage("Chinese");
  EXPECT_EQ(FileTypes::BuildDialogFilter(FileTypes::FillSaveListB()),
            L"PNG 文件(*.png);;JPG 文件(*.jpg *.jpeg *.jpe *.jfif);;BMP 文件(*.bmp)");
  // Owned lists are copied in by value so that every list, grouped or shared, is checked row by
  // row for the Chinese word and for the absence of 'file'.
  const struct {
    const char* list;
    LM::FileTypeList rows;
  } lists[] = {{"open", *FileTypes::NewOpenList()},
               {"grouped", *FileTypes::FillGroupedOpenList()},
               {"save A", FileTypes::FillSaveListA()},
               {"save B", FileTypes::FillSaveListB()},
               {"save C", FileTypes::FillSaveListC()}};
  for (const auto& list : lists) {
    for (const LM::FileTypeRecord& row : list.rows) {
      EXPECT_TRUE(row.description.ends_with(L" 文件")) << list.list;
      EXPECT_EQ(row.description.find(L"file"), std::wstring::npos) << list.list;
    }
  }
  // DescriptionForUser translates a single description even when no list holds it.
  EXPECT_EQ(FileTypes::DescriptionForUser(L"RAW file"), L"RAW 文件");
  EXPECT_EQ(english[0].description, L"PNG file");
  LM::SetCurrentLanguage("English");
  // Switching back returns the very object taken earlier in English, so the save lists are kept
  // per language.
  EXPECT_EQ(&FileTypes::FillSaveListB(), &english);
}

}  // namespace
