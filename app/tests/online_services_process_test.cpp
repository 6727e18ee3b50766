// The daily job through the real launcher, against a loopback HTTPS server
// named in the copied program folder's Config.ini: the first start of the
// day refreshes the user's verct.dat and posts the usage record once; a
// second start that day sends nothing; with UsageStatistics=0 only the
// refresh runs; a stalled refresh does not hold up the exit; with no server
// set nothing is asked at all.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/cipher.h"
#include "common/dat_lib.h"
#include "platform/base/logging.h"
#include "platform/win/os/ini_file.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace {

using lumo::test::StartProcess;
using lumo::test::WaitProcess;

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);
const std::string kPayloadRun = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool LogHas(const fs::path& log, pid_t pid, const std::string& text) {
  std::ifstream in = lumo::test::OpenLogOfThisRun(log);
  const std::string tag = " " + std::to_string(pid) + ":";
  for (std::string line; std::getline(in, line);) {
    if (line.find(tag) != std::string::npos && line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Starts the viewer on `picture`, waits for its log to show `line`, ends it.
bool RunUntilLogged(const fs::path& bin, const fs::path& picture, const std::string& line) {
  const pid_t pid = StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + picture.string()});
  if (pid <= 0) return false;
  const fs::path log = logging::ChooseLogFile(bin);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  bool seen = false;
  while (!(seen = LogHas(log, pid, line)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(seen) << "no \"" << line << "\" in " << log;
  return seen;
}

std::string Packed(const std::string& xml) {
  lumo::test::ScopedTempDir folder;
  const fs::path path = folder.path() / "packed.dat";
  LM::DatLibDescription packed;
  packed.payload = xml.data();
  packed.payload_size = static_cast<uint32_t>(xml.size());
  packed.key = 0x33;
  EXPECT_TRUE(LM::DatLib::WriteFile(path.wstring(), packed));
  return ReadAll(path);
}

void WriteConfig(const fs::path& bin, const std::vector<std::string>& lines) {
  std::ofstream config(bin / "Config.ini");
  config << "[ProConfig]\n";
  for (const std::string& line : lines) config << line << "\n";
}

size_t Count(const HttpTestServer& server, const std::string& method) {
  size_t count = 0;
  for (const auto& request : server.Requests()) count += request.method == method;
  return count;
}

void WritePicture(const fs::path& path) {
  // A 1x1 PNG: enough for the render library to open it.
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
      0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
      0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

int TodayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return utc.tm_mday;
}

TEST(OnlineServicesProcessTest, DailyRefreshAndPostAgainstTheConfiguredServer) {
  const char* built = std::getenv("LUMO_BIN_DIR");
  ASSERT_TRUE(built && fs::exists(fs::path(built) / "Imagebox"));
  lumo::test::ScopedTempDir copy;
  const fs::path bin = copy.path() / "bin";
  fs::copy(built, bin, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string machine = (lumo::test::SandboxRoot() / "machine").string();
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(config_home && data_home);
  const fs::path user_ini = fs::path(config_home) / "LumoImageboxUser" / "LumoImageboxUser.ini";
  const fs::path user_copy = fs::path(data_home) / "LumoImagebox" / "verct.dat";
  fs::remove(user_copy);
  fs::remove(user_ini);

  HttpTestServer server(true);
  const std::string served = Packed("<Main><Cfgver>2026.1</Cfgver><Ver><version>1.0.1.2003"
                                    "</version></Ver></Main>");
  server.Route("/update/picture.dat", HttpTestReply::Body(served));
  server.Route("/Tj/ol_detail", HttpTestReply::Body("ok"));
  const std::vector<std::string> servers = {"UpdateServer=" + server.Url(""),
                                            "ApiServer=" + server.Url(""),
                                            "CaFile=" + server.ca_file().string(),
                                            "PayloadCipherKey=" + kPayloadRun};
  WriteConfig(bin, servers);

  lumo::test::ScopedTempDir pictures;
  const fs::path picture = pictures.path() / "a.png";
  WritePicture(picture);

  // First start of the day: refresh, then one post.
  const int day_before = TodayUtc();
  ASSERT_TRUE(RunUntilLogged(bin, picture, "Daily job finished"));
  EXPECT_EQ(ReadAll(user_copy), served);
  ASSERT_EQ(Count(server, "GET"), 1u);
  ASSERT_EQ(Count(server, "POST"), 1u);
  std::string body;
  for (const auto& request : server.Requests()) {
    if (request.method == "POST") body = request.body;
  }
  ASSERT_EQ(body.rfind("data=", 0), 0u);
  const LM::CCipher cipher(kPayloadRun.data(), kPayloadRun.data() + LM::CCipher::kKeyBytes);
  const std::string plain = cipher.DecryptBase64(body.substr(5));
  EXPECT_EQ(plain.rfind("1.0.1.2003|gf|null", 0), 0u) << plain;
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '|'), 16) << plain;
  const int stored = LM::win::CIniFile(user_ini.wstring()).GetInt(L"assist", L"upload", -1);
  EXPECT_TRUE(stored == day_before || stored == TodayUtc()) << stored;

  // The same day again: nothing is asked.
  ASSERT_TRUE(RunUntilLogged(bin, picture, "The daily job already ran today"));
  EXPECT_EQ(server.Requests().size(), 2u);

  // Statistics switched off, day cleared: the refresh alone.
  fs::remove(user_ini);
  std::vector<std::string> off = servers;
  off.push_back("UsageStatistics=0");
  WriteConfig(bin, off);
  ASSERT_TRUE(RunUntilLogged(bin, picture, "Daily job finished"));
  EXPECT_EQ(Count(server, "GET"), 2u);
  EXPECT_EQ(Count(server, "POST"), 1u);

  // A stalled refresh does not hold up the exit: the exit step stops the
  // job, aborting its transfer, and the viewer ends normally.
  fs::remove(user_ini);
  WriteConfig(bin, servers);
  server.Route("/update/picture.dat", HttpTestReply::Body("never sent").Stall());
  setenv("LUMO_MAIN_FRAME_EXIT_AFTER", "2", 1);
  const pid_t stalled =
      StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + picture.string()});
  unsetenv("LUMO_MAIN_FRAME_EXIT_AFTER");
  ASSERT_GT(stalled, 0);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (Count(server, "GET") < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Count(server, "GET"), 3u);
  // A second start hands its picture over: the second open request ends the first.
  const pid_t second =
      StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + picture.string()});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitProcess(second), 0);
  EXPECT_EQ(WaitProcess(stalled), 0);
  EXPECT_TRUE(LogHas(logging::ChooseLogFile(bin), stalled, "Daily job finished (stopped)"));
  EXPECT_EQ(Count(server, "POST"), 1u);

  // No server set: no request at all.
  fs::remove(user_ini);
  WriteConfig(bin, {"PayloadCipherKey=" + kPayloadRun});
  ASSERT_TRUE(RunUntilLogged(bin, picture, "No online server is set"));
  EXPECT_EQ(server.Requests().size(), 4u);
}

}  // namespace
