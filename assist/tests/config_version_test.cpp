/*
 * Tests the configuration version list: the shipped packed file in the program folder, the
 * per-user copy a download may replace, and the refresh that fetches it. Each test starts from the
 * shipped file at Cfgver 5 with one entry and no user copy. ApplyDownload must replace the copy
 * only when Cfgver differs, refuse malformed or oversized input without changing any state, and
 * keep the old state when the write fails. The instance is shared, so SetUp resets its folder and
 * reloads it.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "assist/config_version.h"
#include "assist/tests/online_test_support.h"
#include "common/dat_lib.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace LM::assist {
namespace {

using test::ConfigXml;
using test::Packed;
using test::ReadBytes;
namespace fs = std::filesystem;

// Views the string's bytes without copying, so the string must outlive the call.
const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

fs::path UserCopy() { return fs::path(ConfigVersion::UserCopyPath()); }

class ConfigVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(UserCopy());
    // The fallback test builds its expected path from the same folder text with the same trailing
    // slash.
    versions_->SetFolder(folder_.path().wstring() + L"/");
    // Every case starts from a shipped file with Cfgver "5" and one entry.
    WriteProgramFile(ConfigXml("5", "<Ver><version>1.0</version></Ver>"));
    ASSERT_TRUE(versions_->Load());
    ASSERT_EQ(versions_->GetCfgver(), L"5");
  }
  // Removes the user copy so that the next test starts from the shipped file alone.
  void TearDown() override { fs::remove(UserCopy()); }

  void WriteProgramFile(const std::string& xml) const {
    std::ofstream(folder_.path() / "verct.dat", std::ios::binary) << Packed(xml);
  }

  lumo::test::ScopedTempDir folder_;
  ConfigVersion* versions_ = ConfigVersion::GetInstance();
};

TEST_F(ConfigVersionTest, OnlyADifferentCfgverReplacesTheUserCopy) {
  // Same Cfgver, other entries: nothing is written.
  const std::string same = Packed(ConfigXml("5", "<Ver><version>9.9</version></Ver>"));
  EXPECT_EQ(versions_->ApplyDownload(Bytes(same), same.size()), ConfigRefresh::kUnchanged);
  EXPECT_FALSE(fs::exists(UserCopy()));

  // A lower version text still counts: only difference matters. The entry
  // list takes every sibling after the first Ver, whatever its name.
  const std::string lower = Packed(
      "\xEF\xBB\xBF" + ConfigXml("4", "<Ver><version>2.0</version></Ver><Other/>"
                                      "<Ver><version>2.1</version></Ver>"));
  EXPECT_EQ(versions_->ApplyDownload(Bytes(lower), lower.size()), ConfigRefresh::kReplaced);
  // The user copy holds exactly the downloaded bytes, mark and all.
  EXPECT_EQ(ReadBytes(UserCopy()), lower);
  EXPECT_EQ(versions_->GetCfgver(), L"4");
  // The middle entry is empty because "Other" has no version child.
  EXPECT_EQ(versions_->GetVersions(), (std::vector<std::wstring>{L"2.0", L"", L"2.1"}));

  // Loading again replaces the entries instead of appending them, and the
  // valid user copy wins over the shipped file.
  ASSERT_TRUE(versions_->Load());
  EXPECT_EQ(versions_->VersionCount(), 3u);
  EXPECT_EQ(versions_->GetFilePath(), ConfigVersion::UserCopyPath());

  versions_->ClearVersions();
  EXPECT_EQ(versions_->VersionCount(), 0u);
}

TEST_F(ConfigVersionTest, DamagedUserCopyFallsBackToTheShippedFile) {
  // A user copy without Cfgver does not count, so Load falls back to the shipped file.
  std::ofstream(UserCopy(), std::ios::binary) << Packed("<Main><Ver/></Main>");  // no Cfgver
  ASSERT_TRUE(versions_->Load());
  EXPECT_EQ(versions_->GetFilePath(), folder_.path().wstring() + L"/verct.dat");
  EXPECT_EQ(versions_->GetVersions(), (std::vector<std::wstring>{L"1.0"}));
}

TEST_F(ConfigVersionTest, HostileOrBrokenDownloadsChangeNothing) {
  std::string deep;
  // Nests 100 levels; the "too many entries" case below uses 4097 empty entries.
  for (int i = 0; i < 100; ++i) deep += "<a>";
  std::string many;
  for (int i = 0; i < 4097; ++i) many += "<Ver/>";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not packed", ConfigXml("6")},
      {"bad header", "KPDF" + std::string(200, '\0')},
      {"no Cfgver", Packed("<Main><Ver/></Main>")},
      {"no Main", Packed("<Root><Cfgver>6</Cfgver></Root>")},
      {"bad XML", Packed("<Main><Cfgver>6</Cfgver>")},
      {"5 MiB", Packed(ConfigXml("6", "<Ver>" + std::string(5 * 1024 * 1024, 'x') + "</Ver>"))},
      {"deep nesting", Packed(ConfigXml("6", "<Ver>" + deep + "</Ver>"))},
      {"too many entries", Packed(ConfigXml("6", many))},
  };
  for (const auto& c : cases) {
    // Every refused case must leave no user copy, Cfgver at 5 and one entry.
    EXPECT_EQ(versions_->ApplyDownload(Bytes(c.bytes), c.bytes.size()), ConfigRefresh::kRefused)
        << c.name;
    EXPECT_FALSE(fs::exists(UserCopy())) << c.name;
    EXPECT_EQ(versions_->GetCfgver(), L"5") << c.name;
    EXPECT_EQ(versions_->VersionCount(), 1u) << c.name;
  }
}

TEST_F(ConfigVersionTest, FailedWriteKeepsTheOldConfiguration) {
  const std::string old_copy = Packed(ConfigXml("5", "<Ver><version>1.5</version></Ver>"));
  std::ofstream(UserCopy(), std::ios::binary) << old_copy;
  // A data folder that is a file cannot take the new copy.
  const std::string saved = std::getenv("XDG_DATA_HOME");
  lumo::test::ScopedTempDir blocked;
  std::ofstream(blocked.path() / "LumoImagebox") << "a file, not a folder";
  setenv("XDG_DATA_HOME", blocked.path().c_str(), 1);
  const std::string next = Packed(ConfigXml("7"));
  const ConfigRefresh result = versions_->ApplyDownload(Bytes(next), next.size());
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  EXPECT_EQ(result, ConfigRefresh::kWriteFailed);
  EXPECT_EQ(versions_->GetCfgver(), L"5");
  EXPECT_EQ(ReadBytes(UserCopy()), old_copy);
}

// The refresh over https: the served bytes become the user copy; a 404 or no
// server writes nothing.
TEST_F(ConfigVersionTest, UpdateFetchesFromTheUpdateServer) {
  test::ProgramFolder program;
  lumo::test::HttpTestServer server(true);
  const std::string served = Packed(ConfigXml("8", "<Ver><version>3.0</version></Ver>"));

  program.Configure({});
  // With no server configured, Update still reports true and sends nothing.
  EXPECT_TRUE(versions_->Update());
  EXPECT_TRUE(server.Requests().empty());

  program.ConfigureServer(server);
  server.Route("/update/picture.dat", lumo::test::HttpTestReply::Body("missing", 404));
  // A 404 also reports true, but the single GET writes no user copy.
  EXPECT_TRUE(versions_->Update());
  EXPECT_EQ(test::CountRequests(server, "GET", "/update/picture.dat"), 1u);
  EXPECT_FALSE(fs::exists(UserCopy()));

  server.Route("/update/picture.dat", lumo::test::HttpTestReply::Body(served));
  EXPECT_TRUE(versions_->Update());
  // A served packed file becomes the user copy byte for byte and is loaded at once.
  EXPECT_EQ(ReadBytes(UserCopy()), served);
  EXPECT_EQ(versions_->GetCfgver(), L"8");
}

}  // namespace
}  // namespace LM::assist
