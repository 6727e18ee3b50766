/*
 * Tests the update controller against local TLS and plain HTTP test servers. It covers the check
 * that fetches and classifies the update description, the download that verifies an installer's
 * digest, and the run that fetches and starts the installer. Suite setup writes a Config.ini
 * naming the TLS server's CA file and initialises the profile. Each test first removes temp
 * entries carrying the installer prefix, so ExecutablesInTemp sees only its own files. The
 * published installer is a shell script that appends "run" and its argument count to runs.log in a
 * per-test folder, which is how the tests tell whether it was started, and how often.
 */
#include "updater/update_controller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "common/profile_service.h"
#include "common/system_folders.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Hashes with the given algorithm and writes lower-case hex: 64 digits for EVP_sha256 and 32 for
// EVP_md5, the two lengths DigestKindOf accepts.
std::string Digest(const std::string& bytes, const EVP_MD* md) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) text += {kHex[out[i] >> 4], kHex[out[i] & 15]};
  return text;
}

// With linux_marks the installer goes in linuxurl and linuxhash. Otherwise it goes in appurl and
// hash, which the check reports as kNoLinuxInstaller and the download marks as not runnable.
std::string Description(const std::string& ver, const std::string& url, const std::string& hash,
                        bool linux_marks) {
  std::string text = "<update><ver>" + ver + "</ver>";
  if (linux_marks) {
    text += "<linuxurl>" + url + "</linuxurl><linuxhash>" + hash + "</linuxhash>";
  } else {
    text += "<appurl>" + url + "</appurl><hash>" + hash + "</hash>";
  }
  return text + "</update>";
}

// Files below the temporary folder that anyone may execute.
std::vector<fs::path> ExecutablesInTemp() {
  std::vector<fs::path> found;
  const fs::path temp(LM::GetTempFolder());
  for (const auto& folder : fs::directory_iterator(temp)) {
    // Only top-level temp entries whose names start with the installer prefix are searched,
    // recursively, so download folders and the files inside them are counted.
    if (folder.path().filename().string().rfind("LumoImagebox", 0) != 0) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      // access with X_OK asks whether this process may execute the file.
      if (entry.is_regular_file() && access(entry.path().c_str(), X_OK) == 0) {
        found.push_back(entry.path());
      }
    }
  }
  return found;
}

class UpdateControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new HttpTestServer(/*tls=*/true);
    plain_ = new HttpTestServer(/*tls=*/false);
    static ScopedTempDir folders;
    fs::create_directories(folders.path() / "program");
    std::ofstream(folders.path() / "program" / "Config.ini")
        << "[ProConfig]\nCaFile=" << server_->ca_file().string() << "\n";
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folders.path() / "data").wstring(),
                                                    (folders.path() / "program").wstring(), L""));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete plain_;
  }
  // Clearing prefixed temp entries before each test keeps an earlier test's download from being
  // counted.
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(LM::GetTempFolder())) {
      if (entry.path().filename().string().rfind("LumoImagebox", 0) == 0) fs::remove_all(entry);
    }
  }

  // A shell script that logs its arguments and leaves a marker; the
  // installer the tests publish.
  std::string StubInstaller() const {
    // $# is the argument count, so a start with no arguments logs "run 0".
    return "#!/bin/sh\necho \"run $#\" >> '" + (log_dir_.path() / "runs.log").string() + "'\n";
  }
  // Empty when the stub never ran, because reading a missing file yields no characters.
  std::string Runs() const { return ReadAll(log_dir_.path() / "runs.log"); }
  // The stub runs detached; give it a bounded time to leave its line.
  std::string WaitForRuns() const {
    // Tries up to 500 times, 10 ms apart (about 5 s), and stops early once the log has any
    // content.
    for (int i = 0; i < 500 && Runs().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Runs();
  }

  // A silent run against `server` with this description and the stub.
  InstallerFailure RunSilent(HttpTestServer* server, const std::string& description, int update_type = 2) {
    server->Route("/update/spupd.dat", HttpTestReply::Body(description));
    CUpdateController controller;
    controller.SetServerForTesting(Wide(server->Url("")));
    controller.SetLocalVersionForTesting(L"1.0.1.2003");
    controller.SetUpdateTypeForTesting(update_type);
    controller.Start(nullptr, /*synchronous=*/true);
    return controller.LastInstallerFailure();
  }

  static HttpTestServer* server_;
  static HttpTestServer* plain_;
  ScopedTempDir log_dir_;
};
HttpTestServer* UpdateControllerTest::server_ = nullptr;
HttpTestServer* UpdateControllerTest::plain_ = nullptr;

// Every outcome of a check, with the reason the notice shows.
TEST_F(UpdateControllerTest, CheckResults) {
  // A Linux installer entry with a well-formed 64-digit hash, appended to descriptions that must
  // count as installable.
  const std::string installable = "<linuxurl>https://h/a.run</linuxurl><linuxhash>" +
                                  std::string(64, 'a') + "</linuxhash>";
  // Its CA is not named in Config.ini, so the check against it must fail on the certificate.
  HttpTestServer untrusted(/*tls=*/true);  // its CA is not configured
  untrusted.Route("/update/spupd.dat", HttpTestReply::Body("<update><ver>9</ver></update>"));
  // Serves each description under its own path prefix and returns that prefix as the base URL, so
  // the cases do not overwrite each other's route.
  auto publish = [&](const std::string& path, const std::string& body, int status = 200) {
    server_->Route(path + "/update/spupd.dat", HttpTestReply::Body(body, status));
    return server_->Url(path);
  };
  // 70 nested elements that are never closed; this must be reported as too deep rather than as not
  // well formed.
  std::string deep = "<update><ver>9</ver>";
  for (int i = 0; i < 70; ++i) deep += "<x>";
  int closed_port = 0;
  {
    // The server is destroyed at the end of this block, leaving a port with nothing listening,
    // which the check must report as unreachable.
    HttpTestServer gone(true);
    closed_port = gone.port();
  }
  // A valid, newer description served over plain HTTP: the check still finds it, but installing
  // must be blocked with kNotOverHttps.
  plain_->Route("/update/spupd.dat",
                HttpTestReply::Body("<update><ver>5</ver>" + installable + "</update>"));
  struct Case {
    std::string base;
    WPARAM result;
    CheckFailure failure;
    DescriptionProblem problem;
    InstallerFailure blocker;
  } cases[] = {
      {publish("/a", "<update><ver>1.0.1.2004</ver>" + installable + "</update>"), kUpdateNewer,
       CheckFailure::kNone, DescriptionProblem::kNone, InstallerFailure::kNone},
      {publish("/b", "<update><ver>1.0.1.2003</ver></update>"), kUpdateNotNewer,
       CheckFailure::kNone, DescriptionProblem::kNone, InstallerFailure::kNone},
      {publish("/c", "not xml at all"), kUpdateFailed, CheckFailure::kDescription,
       DescriptionProblem::kNotWellFormed, InstallerFailure::kNone},
      {publish("/h", "<update><ver>1.0.1.2004</ver><linuxurl>https://h/a.r"), kUpdateFailed,
       CheckFailure::kDescription, DescriptionProblem::kNotWellFormed, InstallerFailure::kNone},
      {publish("/i", "<update><ver>1.0.1.2004</ver><x>\xff\xfe</x></update>"), kUpdateFailed,
       CheckFailure::kDescription, DescriptionProblem::kInvalidUtf8, InstallerFailure::kNone},
      {publish("/j", deep), kUpdateFailed, CheckFailure::kDescription,
       DescriptionProblem::kTooDeep, InstallerFailure::kNone},
      {publish("/d", "<Update><ver>9</ver></Update>"), kUpdateFailed, CheckFailure::kDescription,
       DescriptionProblem::kNoRoot, InstallerFailure::kNone},
      {publish("/e", ""), kUpdateFailed, CheckFailure::kDescription, DescriptionProblem::kNoData,
       InstallerFailure::kNone},
      {publish("/f", "<update><ver>9</ver></update>", 404), kUpdateFailed,
       CheckFailure::kHttpStatus, DescriptionProblem::kNone, InstallerFailure::kNone},
      {publish("/k", "<update><ver>2</ver><appurl>https://h/a.exe</appurl><hash>" +
                         std::string(64, 'a') + "</hash></update>"),
       kUpdateNotInstallable, CheckFailure::kNone, DescriptionProblem::kNone,
       InstallerFailure::kNoLinuxInstaller},
      {publish("/l", "<update><ver>2</ver><linuxurl>https://h/a.run</linuxurl>"
                     "<linuxhash>abc</linuxhash></update>"),
       kUpdateNotInstallable, CheckFailure::kNone, DescriptionProblem::kNone,
       InstallerFailure::kUnverifiable},
      {plain_->Url(""), kUpdateNotInstallable, CheckFailure::kNone, DescriptionProblem::kNone,
       InstallerFailure::kNotOverHttps},
      {untrusted.Url(""), kUpdateFailed, CheckFailure::kCertificate, DescriptionProblem::kNone,
       InstallerFailure::kNone},
      {"https://127.0.0.1:" + std::to_string(closed_port), kUpdateFailed,
       CheckFailure::kUnreachable, DescriptionProblem::kNone, InstallerFailure::kNone},
      // No server configured: no request.
      {"", kUpdateFailed, CheckFailure::kNoServer, DescriptionProblem::kNone,
       InstallerFailure::kNone},
  };
  // The cases compare against 1.0.1.2003, so 1.0.1.2004 is newer and 1.0.1.2003 is not.
  const CVersion local = LocalVersionFrom(L"");
  EXPECT_EQ(local.ToString(), L"1.0.1.2003");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const UpdateCheck check = CheckForUpdate(Wide(c.base), local);
    EXPECT_EQ(check.result, c.result);
    EXPECT_EQ(check.failure, c.failure);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.blocker, c.blocker);
  }
  // A version that cannot be read is a failure, never "the latest version".
  int published = 0;
  // A part above 65535, a non-numeric part, an empty ver and a missing ver are each unreadable,
  // even when an installable Linux entry is present.
  const std::vector<std::string> unreadable = {
      "<update><ver>1.65536</ver></update>", "<update><ver>2.x</ver>" + installable + "</update>",
      "<update><ver></ver></update>", "<update><appurl>x</appurl></update>"};
  for (const std::string& description : unreadable) {
    // Each description gets a fresh prefix, /v1, /v2 and so on, so no earlier route is reused.
    const std::string base = publish("/v" + std::to_string(++published), description);
    const UpdateCheck check = CheckForUpdate(Wide(base), local);
    EXPECT_EQ(check.result, kUpdateFailed) << description;
    EXPECT_EQ(check.failure, CheckFailure::kUnreadableVersion) << description;
  }
  const UpdateCheck newer = CheckForUpdate(Wide(server_->Url("/a")), local);
  // over_https follows the scheme the description came over, whatever the description says.
  EXPECT_TRUE(newer.over_https);
  EXPECT_EQ(newer.remote.ToString(), L"1.0.1.2004");
  EXPECT_FALSE(CheckForUpdate(Wide(plain_->Url("")), local).over_https);
}

TEST_F(UpdateControllerTest, VerifiedInstallerStartsOnceAfterBecomingExecutable) {
  const std::string stub = StubInstaller();
  server_->Route("/files/setup.run", HttpTestReply::Body(stub));
  EXPECT_EQ(RunSilent(server_, Description("1.0.1.2004", server_->Url("/files/setup.run"),
                                           Digest(stub, EVP_sha256()), true)),
            InstallerFailure::kNone);
  EXPECT_EQ(WaitForRuns(), "run 0\n");  // started once, no arguments, no shell line
  const auto executables = ExecutablesInTemp();
  ASSERT_EQ(executables.size(), 1u);
  // The installer is stored as the prefix, an underscore and the published version with a .dat
  // ending, and it is the only executable left in temp.
  EXPECT_EQ(executables[0].filename(), "LumoImagebox_1.0.1.2004.dat");
  struct stat info {};
  ASSERT_EQ(stat(executables[0].c_str(), &info), 0);
  // Both the file and its folder carry mode 0700: read, write and execute for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(executables[0].parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// "Tell me" only tells: the silent run checks and logs, and never fetches or
// starts the installer.
TEST_F(UpdateControllerTest, TellMeChoiceInstallsNothingSilently) {
  const std::string stub = StubInstaller();
  server_->Route("/files/tell.run", HttpTestReply::Body(stub));
  RunSilent(server_, Description("1.0.1.2004", server_->Url("/files/tell.run"), Digest(stub, EVP_sha256()), true),
            kUpdateTypeTell);
  bool checked = false;
  // The description request must appear and the installer request must not: the check runs, but
  // nothing is downloaded.
  for (const auto& request : server_->Requests()) {
    checked = checked || request.path == "/update/spupd.dat";
    EXPECT_NE(request.path, "/files/tell.run");
  }
  EXPECT_TRUE(checked) << "the check itself runs";
  EXPECT_EQ(Runs(), "");
}

// Verified, but nothing this system can run: it is not left behind.
TEST_F(UpdateControllerTest, AVerifiedInstallerThatCannotRunIsRemoved) {
  // Begins with the ELF magic byte but is not a valid program. The digest still matches, so no
  // failure is reported, yet the file and its update folder must be removed.
  const std::string not_a_program = "\x7f" "ELF but nothing more";
  server_->Route("/files/odd.run", HttpTestReply::Body(not_a_program));
  EXPECT_EQ(RunSilent(server_, Description("1.0.1.2006", server_->Url("/files/odd.run"),
                                           Digest(not_a_program, EVP_sha256()), true)),
            InstallerFailure::kNone);
  EXPECT_TRUE(ExecutablesInTemp().empty());
  // No folder with the update-folder prefix may be left in temp.
  for (const auto& entry : fs::directory_iterator(LM::GetTempFolder()))
    EXPECT_NE(entry.path().filename().string().rfind("LumoImagebox-update-", 0), 0u)
        << entry.path();
}

// A 32-digit MD5 digest is accepted when the description came over HTTPS.
TEST_F(UpdateControllerTest, Md5OverHttpsRuns) {
  const std::string stub = StubInstaller();
  server_->Route("/files/md5.run", HttpTestReply::Body(stub));
  EXPECT_EQ(RunSilent(server_, Description("1.0.1.2005", server_->Url("/files/md5.run"),
                                           Digest(stub, EVP_md5()), true)),
            InstallerFailure::kNone);
  EXPECT_EQ(WaitForRuns(), "run 0\n");
}

TEST_F(UpdateControllerTest, NothingRunsWithoutAMatchingDigestOverHttps) {
  const std::string stub = StubInstaller();
  server_->Route("/files/bad.run", HttpTestReply::Body(stub));
  plain_->Route("/files/bad.run", HttpTestReply::Body(stub));
  const std::string url = server_->Url("/files/bad.run");
  const std::string good = Digest(stub, EVP_sha256());
  std::string wrong = good;
  // Changes only the first digit, so the wrong hash keeps a valid form and length and fails only
  // on comparison.
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    HttpTestServer* server;
    std::string description;
    InstallerFailure failure;
  } cases[] = {
      {"mismatch", server_, Description("2.0", url, wrong, true), InstallerFailure::kDigestMismatch},
      {"empty hash", server_, Description("2.0", url, "", true), InstallerFailure::kNone},
      // Not installable here: the check offers nothing, so nothing is fetched.
      {"malformed hash", server_, Description("2.0", url, good.substr(1) + "g", true),
       InstallerFailure::kNone},
      {"40 digits", server_, Description("2.0", url, good.substr(0, 40), true),
       InstallerFailure::kNone},
      {"description over http", plain_, Description("2.0", url, good, true),
       InstallerFailure::kNone},
      {"version naming a path", server_, Description("../x", url, good, true),
       InstallerFailure::kNone},  // never newer, so never fetched
      {"download fails", server_, Description("2.0", server_->Url("/files/missing"), good, true),
       InstallerFailure::kDownloadFailed},
  };
  // Each case must report its own failure and leave no executable behind. The kNone cases either
  // offered nothing to fetch or never counted as newer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunSilent(c.server, c.description), c.failure);
    EXPECT_TRUE(ExecutablesInTemp().empty());
  }
  // An empty hash leaves the Linux marks incomplete: the silent run fetches nothing.
  EXPECT_EQ(Runs(), "");
  // Nothing was fetched from the plain server.
  for (const auto& request : plain_->Requests()) EXPECT_NE(request.path, "/files/bad.run") << "fetched";
}

TEST_F(UpdateControllerTest, DownloadGoesToAFreshFolderAndChecksTheVersionName) {
  const std::string stub = StubInstaller();
  server_->Route("/files/app.exe", HttpTestReply::Body(stub));
  const fs::path leftover = fs::path(LM::GetTempFolder()) / "LumoImagebox_3.0.0.0.dat";
  std::ofstream(leftover) << "left by an earlier run";

  UpdateDescription record;
  record.ver = "3.0.0.0";
  record.appurl = server_->Url("/files/app.exe");
  record.hash = Digest(stub, EVP_sha256());
  int reports = 0;
  // The second argument says whether the description came over HTTPS; the callback counts progress
  // reports.
  const InstallerDownload download = DownloadVerifiedInstaller(
      record, true, [&](std::int32_t, std::int32_t, std::int32_t) { ++reports; });
  ASSERT_EQ(download.failure, InstallerFailure::kNone);
  EXPECT_FALSE(download.runnable);  // no Linux marks: only shown
  EXPECT_EQ(ReadAll(download.path), stub);
  EXPECT_NE(fs::path(download.path).parent_path(), leftover.parent_path());
  EXPECT_EQ(ReadAll(leftover), "left by an earlier run");
  EXPECT_GT(reports, 0);

  // A version containing path characters is refused before any download.
  record.ver = "../x";
  EXPECT_EQ(DownloadVerifiedInstaller(record, true, {}).failure, InstallerFailure::kInvalidVersion);
  record.ver = "3.0";
  // With HTTPS false the download is refused even for a valid version.
  EXPECT_EQ(DownloadVerifiedInstaller(record, false, {}).failure, InstallerFailure::kNotOverHttps);
}

// The notice closed while the installer download hangs: the worker's wait
// ends, and nothing is left to run.
TEST_F(UpdateControllerTest, CancelEndsAStalledDownload) {
  // Defined after every other downloading test: the stalled transfer holds
  // the download manager until the server stops at the end of the suite.
  server_->Route("/update/spupd.dat",
                 HttpTestReply::Body(Description("7.0", server_->Url("/files/slow.run"),
                                                 std::string(64, 'a'), true)));
  // Stall keeps the transfer from completing, so the download waits until it is cancelled.
  server_->Route("/files/slow.run", HttpTestReply::Body(std::string(4096, 'x')).Stall());
  // True once the server has seen the installer request, that is, once the worker is inside the
  // download.
  auto asked = [] {
    for (const auto& request : server_->Requests()) {
      if (request.path == "/files/slow.run") return true;
    }
    return false;
  };
  CUpdateController controller;
  controller.SetServerForTesting(Wide(server_->Url("")));
  controller.SetLocalVersionForTesting(L"1.0.1.2003");
  // Asynchronous start; Wake lets the worker past its wait, as the button would, and on to the
  // download.
  controller.Start(nullptr, /*synchronous=*/false);
  controller.Wake();
  // Waits up to about 5 s for the installer request, so that Cancel hits a transfer already under
  // way.
  for (int i = 0; i < 500 && !asked(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(asked());
  controller.Cancel();
  controller.Join();
  // The cancelled transfer reports kCancelled, and no partial file is left executable.
  EXPECT_EQ(controller.LastInstallerFailure(), InstallerFailure::kCancelled);
  EXPECT_TRUE(ExecutablesInTemp().empty());
}

TEST(InstallerDigest, KindsAndMatching) {
  // 64 hex digits mean SHA-256 and 32 mean MD5, in either letter case. A wrong length, a non-hex
  // digit, 40 digits or a leading space make a digest unusable.
  EXPECT_EQ(DigestKindOf(std::string(64, 'a')), DigestKind::kSha256);
  EXPECT_EQ(DigestKindOf(std::string(32, 'F')), DigestKind::kMd5);
  for (const std::string& bad : {std::string(), std::string(63, 'a'), std::string(64, 'g'),
                                std::string(40, '0'), std::string(" ") + std::string(63, 'a')}) {
    EXPECT_EQ(DigestKindOf(bad), DigestKind::kUnusable) << bad;
  }
  ScopedTempDir dir;
  const fs::path file = dir.WriteFile("f", "abc");
  // An upper-case 64-digit digest and a lower-case 32-digit one both match the file holding "abc",
  // so letter case is ignored; changing one digit makes the match fail.
  EXPECT_TRUE(FileMatchesDigest(
      file, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  EXPECT_TRUE(FileMatchesDigest(file, "900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_FALSE(FileMatchesDigest(file, "900150983cd24fb0d6963f7d28e17f73"));
  // A symlink to the same file is refused, as is a path that does not exist.
  fs::create_symlink(file, dir.path() / "link");
  EXPECT_FALSE(FileMatchesDigest(dir.path() / "link", "900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_FALSE(FileMatchesDigest(dir.path() / "missing", "900150983cd24fb0d6963f7d28e17f72"));
}

TEST(UpdateProgress, Percentages) {
  // The total comes first and the amount done second. A zero total gives 0 rather than dividing by
  // zero, 999 of 1000 rounds down to 99, and the two-billion case staying at 99 shows the
  // multiplication does not wrap.
  EXPECT_EQ(ProgressPercent(0, 500), 0u);
  EXPECT_EQ(ProgressPercent(1000, 0), 0u);
  EXPECT_EQ(ProgressPercent(1000, 999), 99u);
  EXPECT_EQ(ProgressPercent(1000, 1000), 100u);
  EXPECT_EQ(ProgressPercent(2000000000, 1999999999), 99u);
}

// With the manual update type a silent run makes no request at all, not even the check.
TEST(SilentUpdate, ManualUpdateTypeAsksNothing) {
  HttpTestServer server(false);
  CUpdateController controller;
  controller.SetServerForTesting(Wide(server.Url("")));
  controller.SetUpdateTypeForTesting(kUpdateTypeManual);
  controller.Start(nullptr, true);
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
