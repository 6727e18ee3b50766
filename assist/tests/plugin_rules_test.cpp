/*
 * Tests the parts the rule run rests on: turning Path macros into the data and cache plugin
 * folders, the permissions those folders get, parsing a skin's verify list, and
 * PluginRules::Parse. Parse is fed well-formed, duplicate and hostile packed rule files.
 * ProfileService is set up once for the suite, with XDG_DATA_HOME as its data folder.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "assist/plugin_folders.h"
#include "assist/plugin_rules.h"
#include "assist/skin_item.h"
#include "assist/tests/packed_rules.h"
#include "common/profile_service.h"
#include "tests/support/test_env.h"

namespace LM::assist {
namespace {

namespace fs = std::filesystem;

class PluginRulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static lumo::test::ScopedTempDir program;
    ASSERT_TRUE(ProfileService::GetInstance()->Init(
        fs::path(std::getenv("XDG_DATA_HOME")).wstring(), program.path().wstring(), L""));
  }
  static fs::path Data() { return fs::path(std::getenv("XDG_DATA_HOME")) / "LumoImagebox/plugins"; }
  static fs::path Cache() { return fs::path(std::getenv("XDG_CACHE_HOME")) / "LumoImagebox/plugins"; }
};

// Macros match by case-insensitive prefix, so the cut-off "%PLUGIN_T" picks index 1, the cache.
// Anything else, including a plain path or a longer string, falls back to index 0 and the data
// folder. An empty string gives no path.
TEST_F(PluginRulesTest, MacrosResolveByPrefixIgnoringCase) {
  const struct {
    const wchar_t* macro;
    int index;
    fs::path folder;  // empty: no path
  } cases[] = {
      {L"%PLUGIN_APPDATA%", 2, Data()},
      {L"%plugin_appdata%", 2, Data()},
      {L"%PLUGIN_APPDIR%", 0, Data()},
      {L"%PLUGIN_T", 1, Cache()},
      {L"/usr/lib/plugins", 0, Data()},  // a plain path is never used as one
      {L"%PLUGIN_TEMP%/..", 0, Data()},  // longer than every macro
      {L"", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.macro)));
    EXPECT_EQ(GetPluginMacroIndex(c.macro), c.index);
    EXPECT_EQ(fs::path(PluginFolders(c.macro).GetPath()), c.folder);
  }
}

// Building PluginFolders creates both folders with mode 0700, even though the macro names only the
// cache. The object holds three entries, one per index 0 to 2 seen above.
TEST_F(PluginRulesTest, ResolvingMakesEveryFolderPrivate) {
  fs::remove_all(Data());
  fs::remove_all(Cache());
  PluginFolders folders(L"%PLUGIN_TEMP%");
  for (const fs::path& folder : {Data(), Cache()}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_EQ(folders.folders().size(), 3u);
}

// Entries are split on ";" and each pair on "|", with blanks trimmed. A pair with three parts, an
// empty entry, a parent step or an absolute path is dropped. An empty digest, as in "c.png|", is
// kept.
TEST_F(PluginRulesTest, VerifyListKeepsWellFormedPairsOnly) {
  const auto list = SkinItem::ParseVerifyList(
      L" a.png | 0123 ;\tsub/b.xml|4567 ; x|y|z;;../up.png|89;/abs|10;c.png|");
  const SkinItem::VerifyList expected = {{L"a.png", L"0123"}, {L"sub/b.xml", L"4567"}, {L"c.png", L""}};
  EXPECT_EQ(list, expected);
}

TEST_F(PluginRulesTest, ReadsSkinAndPluginsFirstOfEachWins) {
  const std::string rules = lumo::test::PackedRules(
      "\xEF\xBB\xBF<PluginRule>"
      "<SkinRes IsSkinFormZip='1' FileName='s' Url='https://h/s.snk' ZipFileHash='ab' "
      "ZipFileName='s.7z' Path='%PLUGIN_APPDATA%' verifyFile='a|1;b|2'/>"
      "<SkinRes IsSkinFormZip='0' Url='https://h/second'/>"
      "<Plugin><Item FileName='one.so' Url='https://h/1' DLLFileHash='11' Path='%PLUGIN_TEMP%'/>"
      "<Item FileName='one.so' Url='https://h/dup' DLLFileHash='22'/>"
      "<Other/><Item FileName='two.so' Url='https://h/2'/></Plugin>"
      "<Plugin><Item FileName='three.so'/></Plugin></PluginRule>");
  PluginRules parsed;
  ASSERT_EQ(PluginRules::Parse(rules.data(), rules.size(), parsed), RulesParse::kOk);
  ASSERT_TRUE(parsed.has_skin);
  EXPECT_TRUE(parsed.skin.IsSkinFormZip);
  EXPECT_EQ(parsed.skin.Url, L"https://h/s.snk");
  EXPECT_EQ(parsed.skin.Hash, L"ab");
  EXPECT_EQ(parsed.skin.Folders.GetPath(), Data().wstring());
  EXPECT_EQ(parsed.skin.VerifyFiles.size(), 2u);
  ASSERT_EQ(parsed.plugins.size(), 2u);
  EXPECT_EQ(parsed.plugins.at(L"one.so").Url, L"https://h/1");
  EXPECT_EQ(parsed.plugins.at(L"one.so").Folders.GetPath(), Cache().wstring());
  EXPECT_EQ(parsed.plugins.at(L"two.so").Folders.GetPath(), L"") << "no Path, no folder";
}

// Each refusal leaves the result empty even though has_skin starts true, so a refused file never
// yields part of a rule set. The limits are 64 levels and 4096 items: 4096 passes and 4097 fails.
TEST_F(PluginRulesTest, HostileOrDamagedAnswersAreRefusedWhole) {
  std::string deep;
  for (int i = 0; i < 65; ++i) deep += "<a>";
  for (int i = 0; i < 65; ++i) deep += "</a>";
  std::string many = "<PluginRule><Plugin>";
  for (int i = 0; i < 4097; ++i) many += "<Item FileName='f" + std::to_string(i) + "'/>";
  many += "</Plugin></PluginRule>";
  std::string within = "<PluginRule><Plugin>";
  for (int i = 0; i < 4096; ++i) within += "<Item FileName='f" + std::to_string(i) + "'/>";
  within += "</Plugin></PluginRule>";
  // Its payload alone is 4 MiB of spaces plus the root tags.
  const std::string huge =
      lumo::test::PackedRules("<PluginRule>" + std::string(4 * 1024 * 1024, ' ') + "</PluginRule>");
  const struct {
    const char* name;
    std::string bytes;
    RulesParse expected;
  } cases[] = {
      {"over 4 MiB", huge, RulesParse::kTooLarge},
      {"plain XML", "<PluginRule><SkinRes/></PluginRule>", RulesParse::kNotPacked},
      {"empty", "", RulesParse::kNotPacked},
      {"nested 65 deep", lumo::test::PackedRules("<PluginRule>" + deep + "</PluginRule>"),
       RulesParse::kTooDeep},
      {"4097 items", lumo::test::PackedRules(many), RulesParse::kTooManyItems},
      {"unclosed", lumo::test::PackedRules("<PluginRule><SkinRes Url='x'>"), RulesParse::kNotXml},
      {"garbage", lumo::test::PackedRules("\x01\x02<<>>&&"), RulesParse::kNotXml},
      {"4096 items", lumo::test::PackedRules(within), RulesParse::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginRules parsed;
    parsed.has_skin = true;
    EXPECT_EQ(PluginRules::Parse(c.bytes.data(), c.bytes.size(), parsed), c.expected);
    if (c.expected != RulesParse::kOk) {
      EXPECT_TRUE(parsed.empty());
    }
  }
}

}  // namespace
}  // namespace LM::assist
