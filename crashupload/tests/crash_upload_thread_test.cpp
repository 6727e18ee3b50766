/*
 * Drives CrashUploadThread against a loopback HTTPS test server, whose CA file the suite writes
 * into the program folder's Config.ini before ProfileService starts. Each test puts reports into a
 * temporary dump folder and runs the thread through Posts, which returns only the requests of that
 * run. The test then checks what the server saw and which files were renamed to ".old". A forked
 * child with the crash trap installed produces a real report, and a hand-built /sys tree checks
 * the machine id.
 */
#include "crashupload/crash_upload_thread.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/profile_service.h"
#include "platform/crashtrap/crash_trap.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace internal {
namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestRequest;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The uploaded file's name as the form carried it.
std::string PostedFileName(const std::string& body) {
  const std::string key = "filename=\"";
  const size_t at = body.find(key);
  if (at == std::string::npos) return {};
  // Takes the text between the first filename=" and the next quote: with the key at 100 (10
  // characters) and the closing quote at 125, the name is the 15 characters from 110. A body with
  // no file part gives an empty string.
  return body.substr(at + key.size(), body.find('"', at + key.size()) - at - key.size());
}

class CrashUploadTest : public ::testing::Test {
 protected:
  // Runs once per suite; the server and the static folder live until the last test, so the
  // configuration keeps naming a CA file that still exists.
  static void SetUpTestSuite() {
    server_ = new HttpTestServer(/*tls=*/true);
    // Static, so the folder outlives this function and is removed only at program exit.
    static ScopedTempDir folders;
    fs::create_directories(folders.path() / "program");
    std::ofstream(folders.path() / "program" / "Config.ini")
        << "[ProConfig]\nCaFile=" << server_->ca_file().string() << "\n";
    // Config.ini gives only CaFile; the server address reaches the thread through the options
    // instead.
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folders.path() / "data").wstring(),
                                                    (folders.path() / "program").wstring(), L""));
  }
  static void TearDownTestSuite() { delete server_; }

  std::vector<HttpTestRequest> Posts(int status, const std::vector<std::string>& folders,
                                     const std::string& base = {}) {
    // The server keeps every request of the suite, so the count taken before the run marks where
    // this run's requests begin.
    const size_t before = server_->Requests().size();
    // Re-registered on each call, so each run answers with the status the test asks for.
    server_->Route("/recvCrashDump.php", HttpTestReply::Body("ok", status));
    CrashUploadOptions options;
    options.server_base = base.empty() ? server_->Url("") : base;
    options.dump_folders = folders;
    // sys_ stays empty, so the posted "sid" is "unknowmac", as the first test expects.
    options.sys_root = sys_.path().string();
    // No pause, so a run of five uploads does not take four seconds.
    options.pause = std::chrono::milliseconds(0);
    CrashUploadThread thread(options);
    thread.Start();
    thread.Join();
    const auto all = server_->Requests();
    return std::vector<HttpTestRequest>(all.begin() + static_cast<long>(before), all.end());
  }
  std::string Folder(const ScopedTempDir& dir) const { return dir.path().string() + "/"; }

  static HttpTestServer* server_;
  ScopedTempDir sys_;  // no adapters
  // A fresh folder for each test, so reports never carry over between tests.
  ScopedTempDir dump_;
};
HttpTestServer* CrashUploadTest::server_ = nullptr;


TEST_F(CrashUploadTest, TheServerSeesTheFieldsInOrderAndTheFile) {
  dump_.WriteFile("1.0.1.2003_77_20261214-101010.dmp", "report bytes\n");
  dump_.WriteFile("empty.zip", "");
  const auto posts = Posts(200, {Folder(dump_)});
  ASSERT_EQ(posts.size(), 2u);
  const HttpTestRequest& post = posts[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.headers.at("user-agent"), "ExceptionUpload");
  EXPECT_NE(post.headers.at("content-type").find("multipart/form-data"), std::string::npos);
  // Each part is searched from where the previous one was found, so the loop also proves the order
  // in which the fields were sent.
  size_t at = 0;
  for (const char* part : {"name=\"os\"\r\n\r\nunknow\r\n", "name=\"sid\"\r\n\r\nunknowmac\r\n",
                           "name=\"softname\"\r\n\r\nLumoImagebox\r\n",
                           "name=\"softver\"\r\n\r\n1.0.1.2003\r\n", "name=\"file\"",
                           "report bytes\n"}) {
    const size_t found = post.body.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << post.body;
    at = found;
  }
  EXPECT_EQ(PostedFileName(post.body), "1.0.1.2003_77_20261214-101010.dmp");
  // An empty report goes without a file part.
  EXPECT_EQ(posts[1].body.find("name=\"file\""), std::string::npos);
  EXPECT_TRUE(fs::exists(dump_.path() / "1.0.1.2003_77_20261214-101010.dmp.old"));
  EXPECT_FALSE(fs::exists(dump_.path() / "1.0.1.2003_77_20261214-101010.dmp"));
  EXPECT_TRUE(fs::exists(dump_.path() / "empty.zip.old"));
}

// A 500 leaves the report and the older ".old" untouched; the 204 that follows counts as success
// and replaces that ".old" with the report.
TEST_F(CrashUploadTest, OnlyA2xxAnswerSetsAReportAside) {
  dump_.WriteFile("a.dmp", "first");
  dump_.WriteFile("a.dmp.old", "older");
  EXPECT_EQ(Posts(500, {Folder(dump_)}).size(), 1u);
  EXPECT_EQ(ReadAll(dump_.path() / "a.dmp"), "first");
  EXPECT_EQ(ReadAll(dump_.path() / "a.dmp.old"), "older");
  EXPECT_EQ(Posts(204, {Folder(dump_)}).size(), 1u);
  EXPECT_FALSE(fs::exists(dump_.path() / "a.dmp"));
  EXPECT_EQ(ReadAll(dump_.path() / "a.dmp.old"), "first");
}

// Name order holds across both folders: the link 0.dmp and the 5 MiB big.dmp are skipped, giving
// 1.dmp (other), 2.dmp, 3.dmp (other), 4.dmp, then the archives 0.zip and 1.zip, and the cap of
// five leaves 1.zip behind.
TEST_F(CrashUploadTest, OrderLimitsAndWhatIsNeverSent) {
  ScopedTempDir other;
  dump_.WriteFile("2.dmp", "2");
  dump_.WriteFile("4.dmp", "4");
  dump_.WriteFile("1.zip", "z1");
  dump_.WriteFile("3.dmp.part", "unfinished");
  dump_.WriteFile("big.dmp", std::string(5 * 1024 * 1024, 'b'));
  const fs::path secret = other.WriteFile("secret.txt", "not a report");
  // A link named like a report that points into another folder; neither it nor its target may be
  // posted.
  fs::create_symlink(secret, dump_.path() / "0.dmp");
  other.WriteFile("1.dmp", "1");
  other.WriteFile("3.dmp", "3");
  other.WriteFile("0.zip", "z0");

  const auto posts = Posts(200, {Folder(dump_), Folder(other)});
  std::vector<std::string> sent;
  for (const auto& post : posts) sent.push_back(PostedFileName(post.body));
  // Reports before archives, each in name order, at most five a start.
  EXPECT_EQ(sent, (std::vector<std::string>{"1.dmp", "2.dmp", "3.dmp", "4.dmp", "0.zip"}));
  EXPECT_TRUE(fs::exists(dump_.path() / "1.zip"));  // the sixth waits for the next start
  EXPECT_TRUE(fs::exists(dump_.path() / "big.dmp"));
  EXPECT_TRUE(fs::exists(dump_.path() / "3.dmp.part"));
  EXPECT_TRUE(fs::is_symlink(dump_.path() / "0.dmp"));
  EXPECT_EQ(ReadAll(secret), "not a report");
  for (const auto& post : posts) EXPECT_EQ(post.body.find("not a report"), std::string::npos);
}

TEST_F(CrashUploadTest, NothingIsSentWithoutAnHttpsServer) {
  dump_.WriteFile("a.dmp", "x");
  HttpTestServer plain(/*tls=*/false);
  plain.Route("/recvCrashDump.php", HttpTestReply::Body("ok"));
  CrashUploadOptions options;
  options.dump_folders = {Folder(dump_)};
  // First an empty base, then a plain-http one; Run is called directly, without a thread, and must
  // post nothing either way.
  for (const std::string& base : {std::string(), plain.Url("")}) {
    options.server_base = base;
    CrashUploadThread thread(options);
    EXPECT_EQ(thread.Run(), 0);
  }
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_TRUE(fs::exists(dump_.path() / "a.dmp"));
}

// The child installs the crash trap on the dump folder and dies of SIGSEGV; the parent checks that
// it ended by a signal, then uploads what the trap left.
TEST_F(CrashUploadTest, ARealCrashReportIsUploadedAndSetAside) {
  const std::string folder = Folder(dump_);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LM::crashtrap::Install("1.0.1.2003", folder);
    raise(SIGSEGV);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto posts = Posts(200, {folder});
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].body.find("signal: 11 SIGSEGV"), std::string::npos);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dump_.path())) left.push_back(entry.path());
  // Exactly one file remains, so the trap wrote a single report, and it was renamed after the 200.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].extension(), ".old");
}

// lo is not type 1, wlan0 has a "wireless" entry and veth0 has no "device" link, so none of them
// counts; of the two wired adapters, enp4 (index 4) beats enp9 (index 9).
TEST(MachineId, FirstWiredEthernetAdapterByIndex) {
  ScopedTempDir root;
  // Writes the sysfs files one adapter would have below root: ifindex, type and address, plus an
  // optional device or wireless folder.
  auto adapter = [&](const std::string& name, int index, int type, bool device, bool wireless,
                     const std::string& address) {
    const std::string base = "sys/class/net/" + name + "/";
    root.WriteFile(base + "ifindex", std::to_string(index) + "\n");
    root.WriteFile(base + "type", std::to_string(type) + "\n");
    root.WriteFile(base + "address", address + "\n");
    if (device) fs::create_directories(root.path() / (base + "device"));
    if (wireless) fs::create_directories(root.path() / (base + "wireless"));
  };
  EXPECT_EQ(MachineIdFromSysTree(root.path().string()), "unknowmac");
  adapter("lo", 1, 772, false, false, "00:00:00:00:00:00");
  adapter("wlan0", 2, 1, true, true, "11:22:33:44:55:66");
  adapter("veth0", 3, 1, false, false, "22:22:22:22:22:22");
  EXPECT_EQ(MachineIdFromSysTree(root.path().string()), "unknowmac");
  adapter("enp9", 9, 1, true, false, "aa:bb:cc:dd:ee:09");
  adapter("enp4", 4, 1, true, false, "aa:bb:cc:dd:ee:0f");
  // MD5 of "AA:BB:CC:DD:EE:0F": the lowest index wins, the text is upper case.
  EXPECT_EQ(MachineIdFromSysTree(root.path().string()), "682a6a940643cf3c02934dd7fd46fc54");
}

}  // namespace
}  // namespace internal
