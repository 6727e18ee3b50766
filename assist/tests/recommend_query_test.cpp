/*
 * Tests the RecommendQuery singleton by packing an XML list into dat/qr.dat under a temporary
 * folder, calling Load, and reading the records back through FillToolbar in the order it hands
 * them out. SetUp points the shared instance at the temporary folder. TearDown deletes the dat
 * folder and loads again, so the instance is left with an empty list rather than this test's
 * records. The last test checks the stored recommend counts, which are kept apart from the list.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assist/recommend_query.h"
#include "common/dat_lib.h"
#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace LM::query {
namespace {

class RecommendQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_.path() / "dat");
    list_->SetFolder(FromNativePath(folder_.path().string()) + L"/");
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_.path() / "dat");
    // The instance is process-wide, so this reload is what keeps one test's programs out of the
    // next; a missing file loads as an empty list.
    list_->Load();
  }

  void WriteList(const std::string& xml) {
    DatLibDescription packed;
    packed.payload = xml.data();
    packed.payload_size = static_cast<uint32_t>(xml.size());
    packed.key = 0x5A;
    // A fatal assertion here only returns from this helper, so the calling test goes on to Load
    // whatever file is already there.
    ASSERT_TRUE(DatLib::WriteFile(
        FromNativePath((folder_.path() / "dat" / "qr.dat").string()), packed));
  }

  std::vector<const RecommendSofter*> Programs() {
    std::vector<const RecommendSofter*> programs;
    // FillToolbar calls back once per record, and the order of the vector is the order the query
    // keeps them in.
    list_->FillToolbar([&](const RecommendSofter* record) { programs.push_back(record); });
    return programs;
  }

  lumo::test::ScopedTempDir folder_;
  RecommendQuery* list_ = RecommendQuery::GetInstance();
};

// Ids order as text, the first of two equal ids wins, records without an id
// are dropped, and every sibling after the first Soft counts whatever its
// name.
TEST_F(RecommendQueryTest, KeysOrderAsTextAndOnlyUsableIdsCount) {
  // The text starts with a UTF-8 byte order mark. As text, "10" sorts before "2", and "2" before
  // "3", which gives ten, two, three. The Other before the first Soft is not counted, while the
  // Item after it is.
  WriteList(
      "\xEF\xBB\xBF<Main><Other id=\"0\"/>"
      "<Soft id=\"2\"><FileName>two</FileName></Soft>"
      "<Soft id=\"10\"><FileName>ten</FileName><Unknown>x</Unknown></Soft>"
      "<Soft id=\"2\"><FileName>second two</FileName></Soft>"
      "<Soft><FileName>no id</FileName></Soft>"
      "<Soft id=\"\"><FileName>empty id</FileName></Soft>"
      "<Item id=\"3\"><FileName>three</FileName></Item></Main>");
  ASSERT_TRUE(list_->Load());
  const std::vector<const RecommendSofter*> programs = Programs();
  ASSERT_EQ(programs.size(), 3u);
  EXPECT_EQ(programs[0]->FileName, L"ten");
  EXPECT_EQ(programs[1]->FileName, L"two");
  EXPECT_EQ(programs[2]->FileName, L"three");
}

TEST_F(RecommendQueryTest, FieldsComeFromTheirElements) {
  // The DisplayName bytes are UTF-8 and must read back as the matching wide characters; element
  // names are matched as spelled here.
  WriteList(
      "<Main><Soft id=\"a\"><Url>https://example.test/p</Url><Icon>http://127.0.0.1/i.png</Icon>"
      "<FileName>setup.bin</FileName><FullName>Full</FullName>"
      "<DisplayName>\xE7\x9C\x8B\xE5\x9B\xBE</DisplayName><Discript>About</Discript>"
      "<RegiseterKey>Key</RegiseterKey><IsDownload>1</IsDownload></Soft></Main>");
  ASSERT_TRUE(list_->Load());
  const std::vector<const RecommendSofter*> programs = Programs();
  ASSERT_EQ(programs.size(), 1u);
  const RecommendSofter& p = *programs[0];
  EXPECT_EQ(p.Url, L"https://example.test/p");
  EXPECT_EQ(p.Icon, L"http://127.0.0.1/i.png");
  EXPECT_EQ(p.FileName, L"setup.bin");
  EXPECT_EQ(p.FullName, L"Full");
  EXPECT_EQ(p.DisplayName, L"\u770B\u56FE");
  EXPECT_EQ(p.Discript, L"About");
  EXPECT_EQ(p.RegiseterKey, L"Key");
  EXPECT_TRUE(p.IsDownload);
}

TEST_F(RecommendQueryTest, IsDownloadIsNonZeroNumber) {
  WriteList(
      "<Main><Soft id=\"1\"><IsDownload>1</IsDownload></Soft>"
      "<Soft id=\"2\"><IsDownload>2</IsDownload></Soft>"
      "<Soft id=\"3\"><IsDownload>0</IsDownload></Soft>"
      "<Soft id=\"4\"><IsDownload></IsDownload></Soft>"
      "<Soft id=\"5\"/><Soft id=\"6\"><IsDownload>yes</IsDownload></Soft></Main>");
  ASSERT_TRUE(list_->Load());
  std::vector<bool> flags;
  for (const RecommendSofter* p : Programs()) flags.push_back(p->IsDownload);
  // The ids are single digits, so text order is file order: 1 and 2 are true; 0, empty, absent and
  // "yes" are all false.
  EXPECT_EQ(flags, (std::vector<bool>{true, true, false, false, false, false}));
}

// A bad file empties a list loaded before, so a stale list never survives a
// reload; a missing file is an empty list, not a failure.
TEST_F(RecommendQueryTest, BadOrMissingFileLeavesNoPrograms) {
  std::vector<std::string> bad = {
      "<Main><Soft id=\"1\"></Main>",      // malformed
      "<List><Soft id=\"1\"/></List>",     // no Main
      std::string(100, '<'),               // not XML
  };
  // An unclosed nesting 5000 elements deep under a Soft must fail to load like the other bad
  // inputs.
  std::string deep = "<Main><Soft id=\"2\">";
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  bad.push_back(deep);
  for (const std::string& xml : bad) {
    // A good list is loaded before each bad one, so a count of 0 afterwards shows the earlier
    // records were dropped, not just left unread.
    WriteList("<Main><Soft id=\"1\"/></Main>");
    ASSERT_TRUE(list_->Load());
    ASSERT_EQ(list_->Count(), 1u);
    WriteList(xml);
    // The first 40 characters in the failure message tell which bad case failed.
    EXPECT_FALSE(list_->Load()) << xml.substr(0, 40);
    EXPECT_EQ(list_->Count(), 0u) << xml.substr(0, 40);
  }
  WriteList("<Main><Soft id=\"1\"/></Main>");
  ASSERT_TRUE(list_->Load());
  std::filesystem::remove(folder_.path() / "dat" / "qr.dat");
  // Deleting the file after a good load must give success, zero programs and no file path.
  EXPECT_TRUE(list_->Load());
  EXPECT_EQ(list_->Count(), 0u);
  EXPECT_TRUE(list_->GetFilePath().empty());
}

TEST(RecommendCountTest, StoredCountsReadBackUnsetReadZero) {
  // Counts persist in the app's state file, so this first check holds only while nothing has
  // stored this name before.
  EXPECT_EQ(GetRecommendCount(L"redbarToolbar"), 0);
  SetRecommendCount(L"redbarToolbar", 1);
  SetRecommendCount(L"setup.bin", 7);
  EXPECT_EQ(GetRecommendCount(L"redbarToolbar"), 1);
  EXPECT_EQ(GetRecommendCount(L"setup.bin"), 7);
  EXPECT_EQ(GetRecommendCount(L"redbarQQGroup"), 0);
  EXPECT_TRUE(std::filesystem::exists(ToNativePath(GetAppStatePath())));
}

}  // namespace
}  // namespace LM::query
