/*
 * Drives PluginInstaller and PluginsCfgBundler against one TLS loopback server whose routes serve
 * skin packages, 7z archives, a missing file, an empty body and redirects to plain HTTP. Most
 * tests are tables: each case prepares the plugins folder, runs one install, and then checks the
 * outcome, the bytes left on disk and how many times the route was fetched. Each case also checks
 * that only the installed names remain. The suite shares one ProfileService program folder whose
 * Config.ini names the server's CA file. SetUp clears the data and cache plugin folders and resets
 * the recorded rule day before every test.
 */
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assist/plugin_installer.h"
#include "assist/plugins_cfg_bundler.h"
#include "assist/tests/packed_rules.h"
#include "common/md5.h"
#include "common/profile_service.h"
#include "common/tests/seven_zip_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace LM::assist {
namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::Item;
using lumo::test::Make7z;

// Lower-case hex MD5 of the bytes, in the form the rule files carry. Upper turns it into the
// upper-case variant, which must also be accepted.
std::string Md5(const std::string& bytes) {
  cMD5 md5;
  md5.Update(bytes.data(), bytes.size());
  unsigned char digest[16];
  md5.Final(digest);
  return cMD5::ToHex(digest);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Widens byte by byte, which only holds for ASCII text such as URLs, hex digests and test paths.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::optional<std::string> Read(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link or a folder reads as nullopt. This lets the
  // tables tell "no file" apart from an empty file.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Only permission bits are kept (07777 masks off the file type); the result is 0 when stat fails.
unsigned Mode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

const std::string kSkinPng = "new skin picture";
const std::string kSkinXml = "<skin new/>";
// /skin.7z serves these exact bytes, so Md5(kSkinArchive) is the digest a download of that route
// yields.
const std::string kSkinArchive =
    Make7z({{Item::kFile, "a.png", kSkinPng}, {Item::kFile, "sub/b.xml", kSkinXml}});
const std::string kPlugin = "plug-in bytes";
// other.so is in the archive but no item names it; the plugin tests check that it never lands on
// disk.
const std::string kPluginArchive =
    Make7z({{Item::kFile, "good.so", kPlugin}, {Item::kFile, "other.so", "not named"}});

class PluginInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One server for the whole suite, freed in TearDownTestSuite. With tls=true, Url() gives https
    // addresses, and the tables show that plain http is refused.
    server_ = new HttpTestServer(/*tls=*/true);
    // Static, so the program folder lasts for the whole suite. Its Config.ini names only the
    // server's CA file, and the rule test later reads it back.
    static lumo::test::ScopedTempDir program;
    std::ofstream(program.path() / "Config.ini")
        << "[ProConfig]\nCaFile=" << server_->ca_file().string() << "\n";
    config_ = program.path() / "Config.ini";
    // The data folder is XDG_DATA_HOME, the same base that Plugins() builds on.
    ASSERT_TRUE(ProfileService::GetInstance()->Init(Wide(std::getenv("XDG_DATA_HOME")),
                                                    program.path().wstring(), L""));
    server_->Route("/skin.snk", HttpTestReply::Body("new package"));
    server_->Route("/empty", HttpTestReply::Body(""));
    server_->Route("/gone", HttpTestReply::Body("missing", 404));
    server_->Route("/skin.7z", HttpTestReply::Body(kSkinArchive));
    // A single entry with a parent step, for checking that unpacking refuses anything that would
    // land outside the skin folder.
    server_->Route("/evil.7z",
                   HttpTestReply::Body(Make7z({{Item::kFile, "../escaped.png", kSkinPng}})));
    server_->Route("/plugin.7z", HttpTestReply::Body(kPluginArchive));
    // An https route that answers with a redirect to plain http on port 1; the cases expect the
    // download to fail.
    server_->Route("/to-http", HttpTestReply::Redirect("http://127.0.0.1:1/skin.snk"));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    fs::remove_all(Plugins());
    fs::remove_all(Cache());
    // Day 0 makes every rule run due again, so earlier tests cannot leave a run marked done.
    ProfileService::GetInstance()->SetInteger(PluginsCfgBundler::kDayKey, 0);
  }

  static fs::path Plugins() { return fs::path(std::getenv("XDG_DATA_HOME")) / "LumoImagebox/plugins"; }
  static fs::path Cache() { return fs::path(std::getenv("XDG_CACHE_HOME")) / "LumoImagebox/plugins"; }
  static std::wstring Url(const std::string& path) { return Wide(server_->Url(path)); }
  // Matches on the path before any query string. The server's log lasts for the whole suite, so
  // tests compare counts taken before and after.
  static size_t Requests(const std::string& path) {
    size_t count = 0;
    for (const auto& request : server_->Requests()) {
      count += request.path.substr(0, request.path.find('?')) == path;
    }
    return count;
  }
  // Only the installed names remain: no staging folder or download is left.
  static std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing folder list as empty instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted, so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  static SkinItem Skin(bool package, const std::wstring& url, const std::string& hash) {
    SkinItem skin;
    skin.IsSkinFormZip = package;
    skin.Url = url;
    skin.Hash = Wide(hash);
    skin.ZipFileName = L"../../evil.zip";  // never used as a name
    // Resolves to the data plugins folder; the rules test shows that building PluginFolders also
    // creates both plugin folders.
    skin.Folders = PluginFolders(L"%PLUGIN_APPDATA%");
    return skin;
  }

  static HttpTestServer* server_;
  static fs::path config_;
};
HttpTestServer* PluginInstallTest::server_ = nullptr;
fs::path PluginInstallTest::config_;

// For .snk packages, the installed file changes only when an https download matches the full MD5
// given, in either case.
TEST_F(PluginInstallTest, SkinPackageReplacedOnlyByAVerifiedHttpsDownload) {
  const std::string good = Md5("new package");
  const struct {
    const char* name;
    std::optional<std::string> installed;
    std::string path;  // served path; "http:" marks a plain-HTTP address
    std::string hash;
    InstallOutcome outcome;
    std::optional<std::string> after;
    size_t fetches;
  } cases[] = {
      {"fresh install", std::nullopt, "/skin.snk", good, InstallOutcome::kInstalled, "new package", 1},
      {"upper-case digest", "old", "/skin.snk", Upper(good), InstallOutcome::kInstalled,
       "new package", 1},
      {"current copy", "new package", "/skin.snk", good, InstallOutcome::kCurrent, "new package", 0},
      {"mismatch", "old", "/skin.snk", Md5("other"), InstallOutcome::kDigestMismatch, "old", 1},
      {"empty digest", "old", "/skin.snk", "", InstallOutcome::kRefused, "old", 0},
      {"prefix digest", "new package", "/skin.snk", good.substr(0, 8), InstallOutcome::kRefused,
       "new package", 0},
      {"empty body", "old", "/empty", Md5(""), InstallOutcome::kDigestMismatch, "old", 1},
      {"not found", "old", "/gone", good, InstallOutcome::kDownloadFailed, "old", 1},
      {"plain http", "old", "http:/skin.snk", good, InstallOutcome::kRefused, "old", 0},
      {"redirect to http", "old", "/to-http", good, InstallOutcome::kDownloadFailed, "old", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Plugins());
    if (c.installed) Write(Plugins() / "extendedSkin.snk", *c.installed);
    // A table path starting with "http:" marks a plain-HTTP case. For example, "http:/skin.snk"
    // serves /skin.snk, and the URL's leading "https" is rewritten to "http".
    const bool plain = c.path.rfind("http:", 0) == 0;
    const std::string path = plain ? c.path.substr(5) : c.path;
    std::wstring url = Url(path);
    if (plain) url.replace(0, 5, L"http");
    const size_t before = Requests(path);

    // The table shows the order of checks. An empty or shortened digest, or a plain-http URL, is
    // refused with 0 fetches. A present copy whose MD5 already matches is kCurrent, also with no
    // fetch. Only after that is the body downloaded and compared.
    EXPECT_EQ(PluginInstaller(nullptr).InstallSkin(Skin(true, url, c.hash)), c.outcome);
    EXPECT_EQ(Read(Plugins() / "extendedSkin.snk"), c.after);
    EXPECT_EQ(Requests(path) - before, c.fetches);
    // extendedSkin.snk alone remains, or nothing when no copy existed, so no temporary download is
    // ever left beside it.
    EXPECT_EQ(Listing(Plugins()), c.after ? std::vector<std::string>{"extendedSkin.snk"}
                                          : std::vector<std::string>{});
  }
  EXPECT_EQ(Mode(Plugins() / "extendedSkin.snk"), 0644u);
}

// For unpacked skins, the skin folder is replaced whole, and only after the archive matched its
// digest and every unpacked file matched the verify list.
TEST_F(PluginInstallTest, SkinFolderIsSwappedWholeOnlyAfterItUnpackedAndVerified) {
  // Pairs of a path relative to the skin folder and the MD5 of that file's bytes.
  const SkinItem::VerifyList verify = {{L"a.png", Wide(Md5(kSkinPng))},
                                       {L"sub/b.xml", Wide(Md5(kSkinXml))}};
  const std::map<std::string, std::string> current = {{"a.png", kSkinPng}, {"sub/b.xml", kSkinXml}};
  // A wrong a.png plus an extra stale.txt. After a successful install stale.txt is gone, which
  // shows the folder is swapped rather than merged.
  const std::map<std::string, std::string> old = {{"a.png", "old"}, {"stale.txt", "x"}};
  const std::map<std::string, std::string> fresh = {{"a.png", kSkinPng}, {"sub/b.xml", kSkinXml}};
  const struct {
    const char* name;
    std::map<std::string, std::string> installed;
    std::string path;
    std::string hash;
    SkinItem::VerifyList verify;
    InstallOutcome outcome;
    std::map<std::string, std::string> after;
    size_t fetches;
  } cases[] = {
      {"every file passes", current, "/skin.7z", Md5(kSkinArchive), verify,
       InstallOutcome::kCurrent, current, 0},
      {"one file fails", old, "/skin.7z", Md5(kSkinArchive), verify, InstallOutcome::kInstalled,
       fresh, 1},
      {"no verify list", current, "/skin.7z", Md5(kSkinArchive), {}, InstallOutcome::kInstalled,
       fresh, 1},
      {"download fails", old, "/gone", Md5(kSkinArchive), verify, InstallOutcome::kDownloadFailed,
       old, 1},
      {"archive mismatch", old, "/skin.7z", Md5("x"), verify, InstallOutcome::kDigestMismatch, old,
       1},
      {"unpacked files mismatch", old, "/skin.7z", Md5(kSkinArchive),
       {{L"a.png", Wide(Md5("other"))}}, InstallOutcome::kDigestMismatch, old, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Plugins());
    for (const auto& [name, bytes] : c.installed) Write(Plugins() / "skin" / name, bytes);
    const size_t before = Requests(c.path);
    SkinItem skin = Skin(false, Url(c.path), c.hash);
    skin.VerifyFiles = c.verify;

    // When every listed file already matches, nothing is fetched (kCurrent). An empty verify list
    // cannot confirm the present files, so the archive is fetched and installed again.
    EXPECT_EQ(PluginInstaller(nullptr).InstallSkin(skin), c.outcome);
    std::map<std::string, std::string> after;
    // Collects every regular file under skin/, keyed by relative path such as "sub/b.xml", so the
    // whole tree is compared.
    for (const auto& entry : fs::recursive_directory_iterator(Plugins() / "skin")) {
      if (entry.is_regular_file()) {
        after[fs::relative(entry.path(), Plugins() / "skin").string()] = *Read(entry.path());
      }
    }
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(Requests(c.path) - before, c.fetches);
    // Only skin remains, even when the install failed: no staging folder or archive is left beside
    // it.
    EXPECT_EQ(Listing(Plugins()), std::vector<std::string>{"skin"});
  }
}

// An entry named "../escaped.png" fails the whole unpack. The old skin is kept and nothing is
// written next to it.
TEST_F(PluginInstallTest, UnsafeArchiveEntryIsNotUnpacked) {
  Write(Plugins() / "skin" / "a.png", "old");
  const std::string archive = Make7z({{Item::kFile, "../escaped.png", kSkinPng}});
  const SkinItem skin = Skin(false, Url("/evil.7z"), Md5(archive));
  EXPECT_EQ(PluginInstaller(nullptr).InstallSkin(skin), InstallOutcome::kUnpackFailed);
  EXPECT_EQ(Read(Plugins() / "skin" / "a.png"), "old");
  EXPECT_FALSE(fs::exists(Plugins() / "escaped.png"));
  EXPECT_EQ(Listing(Plugins()), std::vector<std::string>{"skin"});
}

// A plugin item installs just its one named file out of the archive. The name must be a single
// plain component, and the digest is checked against that file's bytes.
TEST_F(PluginInstallTest, PluginsInstallOnlyTheNamedCheckedFile) {
  const std::string good = Md5(kPlugin);
  const struct {
    const char* name;
    std::wstring file_name;
    std::wstring macro;
    std::string path;
    std::string hash;
    InstallOutcome outcome;
    std::optional<std::string> after;  // of good.so
    size_t fetches;
  } cases[] = {
      {"installed", L"good.so", L"%PLUGIN_APPDATA%", "/plugin.7z", good, InstallOutcome::kInstalled,
       kPlugin, 1},
      {"into the cache", L"good.so", L"%PLUGIN_TEMP%", "/plugin.7z", good,
       InstallOutcome::kInstalled, "old", 1},
      {"not in the archive", L"missing.so", L"%PLUGIN_APPDATA%", "/plugin.7z", good,
       InstallOutcome::kUnpackFailed, "old", 1},
      {"unpacked file mismatch", L"good.so", L"%PLUGIN_APPDATA%", "/plugin.7z", Md5("x"),
       InstallOutcome::kDigestMismatch, "old", 1},
      {"download fails", L"good.so", L"%PLUGIN_APPDATA%", "/gone", good,
       InstallOutcome::kDownloadFailed, "old", 1},
      {"empty digest", L"good.so", L"%PLUGIN_APPDATA%", "/plugin.7z", "", InstallOutcome::kRefused,
       "old", 0},
      {"no folder", L"good.so", L"", "/plugin.7z", good, InstallOutcome::kRefused, "old", 0},
      {"parent step", L"../good.so", L"%PLUGIN_APPDATA%", "/plugin.7z", good,
       InstallOutcome::kRefused, "old", 0},
      {"separator", L"x/good.so", L"%PLUGIN_APPDATA%", "/plugin.7z", good,
       InstallOutcome::kRefused, "old", 0},
      {"backslash", L"x\\good.so", L"%PLUGIN_APPDATA%", "/plugin.7z", good,
       InstallOutcome::kRefused, "old", 0},
      {"NUL", std::wstring(L"good.so\0x", 9), L"%PLUGIN_APPDATA%", "/plugin.7z", good,
       InstallOutcome::kRefused, "old", 0},
      {"256 bytes", std::wstring(256, L'n'), L"%PLUGIN_APPDATA%", "/plugin.7z", good,
       InstallOutcome::kRefused, "old", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Plugins());
    fs::remove_all(Cache());
    Write(Plugins() / "good.so", "old");
    const size_t before = Requests(c.path);
    // The hash here is Md5(kPlugin), the bytes of good.so inside the archive, not of the archive
    // itself. That is why "unpacked file mismatch" fails after one fetch.
    const PluginItem item(c.file_name, Url(c.path), Wide(c.hash), L"../z.7z", c.macro);

    EXPECT_EQ(PluginInstaller(nullptr).InstallPlugin(item), c.outcome);
    EXPECT_EQ(Read(Plugins() / "good.so"), c.after);
    // For %PLUGIN_TEMP% the file goes to the cache folder, so the data folder's good.so keeps
    // "old".
    if (c.macro == L"%PLUGIN_TEMP%") {
      EXPECT_EQ(Read(Cache() / "good.so"), kPlugin);
    }
    EXPECT_EQ(Requests(c.path) - before, c.fetches);
    EXPECT_FALSE(fs::exists(Plugins() / "other.so")) << "only the named file is taken";
    // Nothing may appear one level above the plugins folder, which a name such as "../good.so"
    // would reach.
    EXPECT_FALSE(fs::exists(Plugins().parent_path() / "good.so"));
  }

  fs::remove_all(Plugins());
  const PluginItem item(L"good.so", Url("/plugin.7z"), Wide(good), L"", L"%PLUGIN_APPDATA%");
  ASSERT_EQ(PluginInstaller(nullptr).InstallPlugin(item), InstallOutcome::kInstalled);
  EXPECT_EQ(Mode(Plugins() / "good.so"), 0644u) << "plain data, never executable";
  // A second install finds good.so already matching and reports kCurrent.
  EXPECT_EQ(PluginInstaller(nullptr).InstallPlugin(item), InstallOutcome::kCurrent);
  EXPECT_EQ(Listing(Plugins()), std::vector<std::string>{"good.so"});
}

// InstallPlugins returns true only if every item ends up in place. Adding one 404 item makes the
// whole call false even though good.so still installs.
TEST_F(PluginInstallTest, PluginListSucceedsOnlyWhenEveryItemIsInPlace) {
  const std::wstring good = Wide(Md5(kPlugin));
  std::map<std::wstring, PluginItem> plugins;
  plugins.emplace(L"good.so", PluginItem(L"good.so", Url("/plugin.7z"), good, L"", L"%PLUGIN_APPDATA%"));
  EXPECT_TRUE(PluginInstaller(nullptr).InstallPlugins(plugins));
  plugins.emplace(L"a.so", PluginItem(L"a.so", Url("/gone"), good, L"", L"%PLUGIN_APPDATA%"));
  EXPECT_FALSE(PluginInstaller(nullptr).InstallPlugins(plugins));

  // A stop flag raised before the call makes it return false without sending a request.
  std::atomic<bool> cancel{true};
  fs::remove_all(Plugins());
  plugins.erase(L"a.so");
  const size_t before = Requests("/plugin.7z");
  EXPECT_FALSE(PluginInstaller(&cancel).InstallPlugins(plugins));
  EXPECT_EQ(Requests("/plugin.7z"), before) << "a raised stop flag sends nothing";
}

// The rule file's run: the day is recorded only when everything it names is
// in place, and a hostile or unreachable rule file changes nothing.
TEST_F(PluginInstallTest, RuleRunRecordsTheDayOnlyOnFullSuccess) {
  // A packed rule file naming one skin package and good.so, both in the data folder. Only the
  // skin's URL and digest vary per case.
  const auto rules = [](const std::string& skin_path, const std::string& skin_hash) {
    return lumo::test::PackedRules(
        "<PluginRule><SkinRes IsSkinFormZip='1' Url='" + server_->Url(skin_path) +
        "' ZipFileHash='" + skin_hash + "' Path='%PLUGIN_APPDATA%'/><Plugin><Item FileName='good.so' Url='" +
        server_->Url("/plugin.7z") + "' DLLFileHash='" + Md5(kPlugin) +
        "' Path='%PLUGIN_APPDATA%'/></Plugin></PluginRule>");
  };
  // 70 unclosed levels, deeper than the rules test allows (65 already fails).
  std::string deep = "<PluginRule>";
  for (int i = 0; i < 70; ++i) deep += "<a>";
  const struct {
    const char* name;
    HttpTestReply answer;
    RulesOutcome outcome;
    bool day;
    bool plugin;
  } cases[] = {
      {"everything installed", HttpTestReply::Body(rules("/skin.snk", Md5("new package"))),
       RulesOutcome::kInstalled, true, true},
      {"skin fails", HttpTestReply::Body(rules("/gone", Md5("new package"))),
       RulesOutcome::kInstallFailed, false, true},
      {"garbage", HttpTestReply::Body("KPDF and nothing more"), RulesOutcome::kRefused, false, false},
      {"deep nesting", HttpTestReply::Body(lumo::test::PackedRules(deep)), RulesOutcome::kRefused,
       false, false},
      {"5 MiB", HttpTestReply::Body(std::string(5 * 1024 * 1024, 'k')), RulesOutcome::kFetchFailed,
       false, false},
      {"nothing named", HttpTestReply::Body(lumo::test::PackedRules("<PluginRule/>")),
       RulesOutcome::kNothingNamed, false, false},
      {"redirected to http", HttpTestReply::Redirect("http://127.0.0.1:1/seepix/pl.dat"),
       RulesOutcome::kFetchFailed, false, false},
      {"not found", HttpTestReply::Body("", 404), RulesOutcome::kFetchFailed, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Called again so each case starts with empty folders and day 0.
    SetUp();
    server_->Route("/seepix/pl.dat", c.answer);
    // The clock lambda fixes today as day 17, so a full success records 17. "skin fails" still
    // installs good.so but records no day.
    PluginsCfgBundler bundler([] { return 17; });
    EXPECT_EQ(bundler.RequestRules(Wide(server_->Url("")), nullptr), c.outcome);
    EXPECT_EQ(ProfileService::GetInstance()->GetInteger(PluginsCfgBundler::kDayKey), c.day ? 17 : 0);
    EXPECT_EQ(fs::exists(Plugins() / "good.so"), c.plugin);
    if (c.day) {
      // The recorded day also reaches the program's Config.ini as UpdatePlugin=17.
      const std::string ini = *Read(config_);
      EXPECT_NE(ini.find("UpdatePlugin=17"), std::string::npos) << ini;
    }
  }
}

// Start runs only when the recorded day differs from today and the base is a bare https origin. A
// raised stop flag still counts as a run, but it fetches nothing and ends as kFetchFailed.
TEST_F(PluginInstallTest, StartRunsOncePerUtcDayAndOnlyAgainstAnHttpsServer) {
  server_->Route("/seepix/pl.dat", HttpTestReply::Body(lumo::test::PackedRules("<PluginRule/>")));
  const std::wstring https = Wide(server_->Url(""));
  std::wstring http = https;
  // Turns the leading "https" into "http", giving the same server over plain HTTP.
  http.replace(0, 5, L"http");
  std::atomic<bool> stop{true};
  const struct {
    const char* name;
    std::wstring base;
    int recorded_day;
    const std::atomic<bool>* cancel;
    bool ran;
    RulesOutcome outcome;
    size_t fetches;
  } cases[] = {
      {"due", https, 16, nullptr, true, RulesOutcome::kNothingNamed, 1},
      {"already today", https, 17, nullptr, false, RulesOutcome::kNotDue, 0},
      {"no server", L"", 0, nullptr, false, RulesOutcome::kNoServer, 0},
      {"plain http", http, 0, nullptr, false, RulesOutcome::kNoServer, 0},
      {"with a path", https + L"/x", 0, nullptr, false, RulesOutcome::kNoServer, 0},
      {"stopped", https, 0, &stop, true, RulesOutcome::kFetchFailed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileService::GetInstance()->SetInteger(PluginsCfgBundler::kDayKey, c.recorded_day);
    const size_t before = Requests("/seepix/pl.dat");
    PluginsCfgBundler bundler([] { return 17; });
    EXPECT_EQ(bundler.Start(c.base, c.cancel), c.ran);
    EXPECT_EQ(bundler.last_outcome(), c.outcome);
    EXPECT_EQ(Requests("/seepix/pl.dat") - before, c.fetches);
  }
}

}  // namespace
}  // namespace LM::assist
