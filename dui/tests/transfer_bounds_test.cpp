// Every kind of transfer the suite makes, run by its real caller against a
// loopback server that trickles its answer at 1,300 bytes a second: fast
// enough never to trip the 1 KiB/s low-speed limit, yet never done. Each
// must end at its own overall bound, and the caller must learn why. The
// bounds are minutes, so the test divides each through the transfer
// set-up's test hook down to the same few seconds (the update description
// the installer's download needs first gets the hook's floor): room for a
// process's start and a TLS handshake on a machine several times
// oversubscribed, while a kind that took another kind's bound (a minute,
// two, or half an hour) still ends far from it. The Updater and the crash uploader run as
// the built programs, the viewer's own transfers in this process.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assist/fetch_to_memory.h"
#include "assist/payload_post.h"
#include "assist/plugin_installer.h"
#include "assist/plugins_cfg_bundler.h"
#include "common/byte_block.h"
#include "common/curl_setup.h"
#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "dui/icon_fetch.h"
#include "platform/base/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestHeld;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;
using namespace std::chrono_literals;

// What every kind's bound is divided down to.
constexpr long kShortenedBoundMs = 6000;
constexpr long kTrickleBytesPerSecond = 1300;
const std::string kPayloadRun = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
// The SHA-256 of nothing in particular: the download never completes.
const std::string kSomeSha256(64, 'a');

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines of a shared debug.log written by process `pid`.
std::string LinesOf(const fs::path& log, pid_t pid) {
  std::ifstream in = lumo::test::OpenLogOfThisRun(log);
  const std::string mark = " " + std::to_string(pid) + ":";
  std::string line, lines;
  while (std::getline(in, line)) {
    if (line.find(mark) != std::string::npos) lines += line + "\n";
  }
  return lines;
}

class TransferBoundsTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The child programs read the user's copy of Config.ini; this process
    // reads its program folder's.
    const std::string settings = "[ProConfig]\nUpdateServer=" + server_.Url("") +
                                 "\nCrashServer=" + server_.Url("") +
                                 "\nCaFile=" + server_.ca_file().string() +
                                 "\nPayloadCipherKey=" + kPayloadRun + "\n";
    const fs::path user = fs::path(std::getenv("XDG_CONFIG_HOME")) / "LumoImagebox";
    fs::create_directories(user);
    std::ofstream(user / "Config.ini") << settings;
    std::ofstream(folders_.path() / "Config.ini") << settings;
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folders_.path() / "data").wstring(),
                                                    folders_.path().wstring(), L""));
    fs::create_directories(folders_.path() / "log");
    logging::SetLogFolder(folders_.path() / "log");
  }
  void TearDown() override { logging::SetLogFolder({}); }

  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::string OwnLog() const { return ReadWholeFile(folders_.path() / "log" / "debug.log"); }

  // Runs a built program; its stderr and its lines of the shared debug.log.
  std::string RunProgram(const std::string& name, const std::string& argument) {
    const char* bin = std::getenv("LUMO_BIN_DIR");
    if (bin == nullptr) return "LUMO_BIN_DIR is not set";
    const fs::path err = folders_.path() / (name + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = lumo::test::StartProcess({std::string(bin) + "/" + name, argument}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    const int code = lumo::test::WaitProcess(pid, 120s);
    return name + " exit " + std::to_string(code) + "\n" + ReadWholeFile(err) +
           LinesOf(fs::path(bin) / "debug.log", pid);
  }

  ScopedTempDir folders_;
  HttpTestServer server_{/*tls=*/true};
};

struct Kind {
  const char* name;
  long bound_seconds;  // the product's bound for this kind
  const char* trickled;  // the path whose answer never ends
  const char* reason;    // what the caller must report
  std::function<std::string(TransferBoundsTest&)> run;  // what the caller reported
};

TEST_F(TransferBoundsTest, EachKindEndsAtItsBoundWithItsReason) {
  // A newer version whose installer is the one that trickles.
  const HttpTestReply description = HttpTestReply::Body(
      "<update><ver>99.0.0.0</ver><linuxurl>" + server_.Url("/files/setup.run") +
      "</linuxurl><linuxhash>" + kSomeSha256 + "</linuxhash></update>");
  const fs::path dump = fs::path(std::getenv("XDG_DATA_HOME")) / "LumoImagebox" / "dump";
  fs::create_directories(dump);
  std::ofstream(dump / "1.0.1.2003_42_20261215-080000.dmp") << "Lumo crash report\n";

  const Kind kinds[] = {
      {"version check", 120, "/update/spupd.dat", "the server did not answer in time",
       [](TransferBoundsTest& t) { return t.RunProgram("Updater", "-auto"); }},
      {"installer download", 30 * 60, "/files/setup.run",
       "No installer was started: the download timed out",
       [](TransferBoundsTest& t) { return t.RunProgram("Updater", "-auto"); }},
      {"crash upload", 120, "/recvCrashDump.php", "not sent (timed out), kept for the next start",
       [](TransferBoundsTest& t) { return t.RunProgram("Lumofault", "--dump"); }},
      {"toolbox icon", 120, "/icon.png", "timed out",
       [](TransferBoundsTest& t) {
         LM::ByteBlock body;
         return std::string(LM::IconFetchResultText(
             LM::FetchIcon(LM::UTF8ToUnicode(t.Url("/icon.png")), nullptr, body)));
       }},
      {"add-on rules", 120, "/seepix/pl.dat", "/seepix/pl.dat: timed out",
       [](TransferBoundsTest& t) {
         LM::assist::PluginsCfgBundler().RequestRules(LM::UTF8ToUnicode(t.Url("")), nullptr);
         return t.OwnLog();
       }},
      {"add-on package", 30 * 60, "/plugin.7z", "/plugin.7z failed: timed out",
       [](TransferBoundsTest& t) {
         const LM::assist::PluginItem plugin(L"good.so", LM::UTF8ToUnicode(t.Url("/plugin.7z")),
                                             std::wstring(32, L'a'), L"", L"%PLUGIN_APPDATA%");
         LM::assist::PluginInstaller(nullptr).InstallPlugin(plugin);
         return t.OwnLog();
       }},
      {"version config", 120, "/update/picture.dat", "picture.dat failed: Timeout was reached",
       [](TransferBoundsTest& t) {
         LM::assist::FetchToMemory(LM::UTF8ToUnicode(t.Url("/update/picture.dat")), {});
         return t.OwnLog();
       }},
      {"statistics post", 60, "/Tj/ol_detail", "/Tj/ol_detail got no answer: Operation timed out",
       [](TransferBoundsTest& t) {
         LM::assist::PostPayload(t.Url("/Tj/ol_detail"), L"1|2|3", nullptr);
         return t.OwnLog();
       }},
  };

  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const long divisor = kind.bound_seconds * 1000 / kShortenedBoundMs;
    const lumo::test::ScopedEnv shortened(LM::kTransferBoundDivisorVariable, std::to_string(divisor));
    server_.Route(kind.trickled, HttpTestReply().Trickle(kTrickleBytesPerSecond));
    const size_t ended_before = server_.Held().size();
    const std::string reported = kind.run(*this);
    EXPECT_NE(reported.find(kind.reason), std::string::npos) << reported;

    // The server sees the client leave a moment after the caller returned:
    // however long a busy machine makes that moment.
    const std::vector<HttpTestHeld> held = server_.WaitForHeld(ended_before);
    ASSERT_EQ(held.size(), ended_before + 1) << "one trickled answer, left by its client; the caller said: " << reported;
    EXPECT_EQ(held.back().path, kind.trickled);
    // The server counts from the connection's accept, the client from the
    // start of its transfer (set-up and certificate store included): a
    // little less than the bound, never much more.
    const auto bound = std::chrono::milliseconds(
        std::max(kind.bound_seconds * 1000 / divisor, LM::kShortenedTransferBoundFloorMs));
    // Another kind's bound, divided alike, would be half of it or less, or
    // twice or more: the margins leave a busy machine's delays room.
    EXPECT_GE(held.back().held, bound * 3 / 4) << "ended early, by another limit";
    EXPECT_LE(held.back().held, bound * 3 / 2 + 500ms) << "outlived its bound";

    // The installer download needs the description answered in full.
    if (std::string(kind.trickled) == "/update/spupd.dat") server_.Route(kind.trickled, description);
  }
  EXPECT_TRUE(fs::exists(dump / "1.0.1.2003_42_20261215-080000.dmp"))
      << "a report not taken stays for the next start";
}

}  // namespace
