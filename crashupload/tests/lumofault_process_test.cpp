// The built uploader run as a child with the user's Config.ini naming the
// loopback HTTPS server and a report in the data folder's dump/.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/http_test_server.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;

// Forks and runs the built Lumofault from LUMO_BIN_DIR with one argument and returns its exit
// code, or -1 when it ended otherwise; a failed exec exits with 127, so the test sees a nonzero
// code.
int RunLumofault(const char* argument) {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  const std::string program = std::string(bin ? bin : "") + "/Lumofault";
  const pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child finds the server and CA through Config.ini under XDG_CONFIG_HOME and its report under
// XDG_DATA_HOME, so both must be set by the test environment. The same report is there for both
// runs, so the empty request list after the first run shows that the switch alone decides whether
// anything is sent.
TEST(LumofaultProcess, DumpSwitchSendsAndSetsAside) {
  HttpTestServer server(/*tls=*/true);
  server.Route("/recvCrashDump.php", HttpTestReply::Body("ok"));
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(config_home && data_home);
  fs::create_directories(fs::path(config_home) / "LumoImagebox");
  std::ofstream(fs::path(config_home) / "LumoImagebox" / "Config.ini")
      << "[ProConfig]\nCrashServer=" << server.Url("") << "\nCaFile=" << server.ca_file().string()
      << "\n";
  const fs::path dump = fs::path(data_home) / "LumoImagebox" / "dump";
  fs::create_directories(dump);
  std::ofstream(dump / "1.0.1.2003_42_20261214-120000.dmp") << "Lumo crash report\n";

  EXPECT_EQ(RunLumofault("--version"), 0);  // no dump switch: nothing is sent
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(RunLumofault("--Dump=1"), 0);  // any case, with a value
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].body.find("Lumo crash report"), std::string::npos);
  EXPECT_TRUE(fs::exists(dump / "1.0.1.2003_42_20261214-120000.dmp.old"));
  EXPECT_FALSE(fs::exists(dump / "1.0.1.2003_42_20261214-120000.dmp"));
}

}  // namespace
