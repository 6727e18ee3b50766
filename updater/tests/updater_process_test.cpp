// The built program, run as a child the way a scheduled silent check would
// start it, against the loopback HTTPS server named in the user's Config.ini.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;

// Whole file as bytes; a file that does not exist reads as the empty string, which is how the
// tests tell that the installer never ran.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Lowercase hex SHA-256 of the bytes, two characters per digest byte with the high nibble first,
// e.g. 0x0f becomes "0f"; this is the form published as linuxhash.
std::string Sha256(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) text += {kHex[out[i] >> 4], kHex[out[i] & 15]};
  return text;
}

// Runs LUMO_BIN_DIR/Updater with one argument and waits for it. Returns its exit status, 127 when
// exec fails in the child, or -1 when it ended by a signal. With window_system false the display
// variables are removed in the child only.
int RunUpdater(const std::string& argument, bool window_system = true) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  const std::string program = std::string(bin ? bin : "") + "/Updater";
  const pid_t child = fork();
  if (child == 0) {
    if (!window_system) {
      for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
    }
    execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UpdaterProcess, SilentRunStartsOnlyAVerifiedInstaller) {
  HttpTestServer server(/*tls=*/true);
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config_home, nullptr);
  fs::create_directories(fs::path(config_home) / "LumoImagebox");
  std::ofstream(fs::path(config_home) / "LumoImagebox" / "Config.ini")
      << "[ProConfig]\nUpdateServer=" << server.Url("") << "\nCaFile=" << server.ca_file().string()
      << "\n";

  ScopedTempDir logs;
  // The served installer is a shell script that appends "run" and its argument count to runs.log,
  // so each start leaves one line.
  const std::string stub =
      "#!/bin/sh\necho \"run $#\" >> '" + (logs.path() / "runs.log").string() + "'\n";
  server.Route("/files/setup.run", HttpTestReply::Body(stub));
  auto publish = [&](const std::string& hash) {
    server.Route("/update/spupd.dat",
                 HttpTestReply::Body("<update><ver>99.0.0.0</ver><linuxurl>" +
                                     server.Url("/files/setup.run") + "</linuxurl><linuxhash>" +
                                     hash + "</linuxhash></update>"));
  };

  std::string wrong = Sha256(stub);
  // Changing one hex digit makes the published hash disagree with the served file; the silent run
  // must still exit 0 yet start nothing.
  wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
  publish(wrong);
  EXPECT_EQ(RunUpdater("-AUTO"), 0);
  EXPECT_EQ(ReadAll(logs.path() / "runs.log"), "");

  publish(Sha256(stub));
  EXPECT_EQ(RunUpdater("-auto"), 0);
  // The installer is started detached, so its log line may appear after the updater exits; this
  // polls for up to 500 × 10 ms.
  for (int i = 0; i < 500 && ReadAll(logs.path() / "runs.log").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // "run 0" shows the installer received no arguments.
  EXPECT_EQ(ReadAll(logs.path() / "runs.log"), "run 0\n");
  int installer_fetches = 0;
  // Both runs fetched the file: the first downloaded it and then refused it.
  for (const auto& request : server.Requests()) installer_fetches += request.path == "/files/setup.run";
  EXPECT_EQ(installer_fetches, 2);
}

TEST(UpdaterProcess, WithoutAWindowSystemTheNoticeEndsQuietly) {
  EXPECT_EQ(RunUpdater("-prompt", /*window_system=*/false), 0);
}

}  // namespace
