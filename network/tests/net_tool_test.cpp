// net_tool as a child process against the loopback HTTPS server.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

// Handed to posix_spawn so the tool runs with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;

// exit_code stays -1 when the pipe or spawn fails, waiting fails, or the tool ends by a signal;
// out holds everything the tool wrote to stdout.
struct ToolRun {
  int exit_code = -1;
  std::string out;
};

// The tool is looked for beside the running test binary, found through /proc/self/exe.
fs::path Tool() { return fs::read_symlink("/proc/self/exe").parent_path() / "net_tool"; }

// args is taken by value so its strings can give the writable char* that posix_spawn wants, and
// they must outlive the spawn. Only stdout is captured; stderr goes to the test's own.
ToolRun RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), Tool().string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  ToolRun run;
  if (pipe(pipe_fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the pipe's write end and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or read would never see end of file once
  // the tool exits.
  close(pipe_fds[1]);
  char buffer[4096];
  // All output is drained before waitpid, so a tool writing more than the pipe holds cannot block
  // forever.
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  // Only a normal exit sets exit_code; a signal leaves -1.
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  }
  return run;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One TLS server serves every test in the suite; /gone answers 404 with a body that must never
// reach a target file.
class NetToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new HttpTestServer(/*tls=*/true);
    server_->Route("/x", HttpTestReply::Body("hello from x"));
    server_->Route("/file", HttpTestReply::Body(std::string(2000, 'f')));
    server_->Route("/gone", HttpTestReply::Body("error page", 404));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The server's certificate is trusted only through this CA file; runs without the switch are
  // expected to fail with exit code 1.
  static std::string CaSwitch() { return "--cafile=" + server_->ca_file().string(); }

  static HttpTestServer* server_;
  ScopedTempDir dir_;
};
HttpTestServer* NetToolTest::server_ = nullptr;

// Expected exit codes are 0 on success and 1 on a failed request, whether from an untrusted server
// (with nothing printed) or a 404. A missing URL gives 2.
TEST_F(NetToolTest, GetNeedsTheCa) {
  ASSERT_TRUE(fs::exists(Tool())) << Tool();
  const ToolRun trusted = RunTool({CaSwitch(), "get", server_->Url("/x")});
  EXPECT_EQ(trusted.exit_code, 0);
  EXPECT_EQ(trusted.out, "hello from x");
  const ToolRun untrusted = RunTool({"get", server_->Url("/x")});
  EXPECT_EQ(untrusted.exit_code, 1);
  EXPECT_EQ(untrusted.out, "");
  EXPECT_EQ(RunTool({CaSwitch(), "get", server_->Url("/gone")}).exit_code, 1);
  EXPECT_EQ(RunTool({"get"}).exit_code, 2);
}

TEST_F(NetToolTest, FetchAndDownloadReplaceAndNeverAppend) {
  for (const char* command : {"fetch", "download"}) {
    SCOPED_TRACE(command);
    // The target starts as 5000 bytes of 'o', longer than the 2000-byte reply, so any append or
    // partial overwrite would leave extra bytes behind.
    const fs::path target = dir_.WriteFile(std::string(command) + ".bin", std::string(5000, 'o'));
    const ToolRun run = RunTool({CaSwitch(), command, server_->Url("/file"), target.string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(ReadAll(target), std::string(2000, 'f'));

    // A 404 must leave the previous download untouched.
    const ToolRun failed = RunTool({CaSwitch(), command, server_->Url("/gone"), target.string()});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(ReadAll(target), std::string(2000, 'f'));

    // A failed request to a new path must not leave a file there.
    const ToolRun untrusted = RunTool({command, server_->Url("/file"), (dir_.path() / "no").string()});
    EXPECT_EQ(untrusted.exit_code, 1);
    EXPECT_FALSE(fs::exists(dir_.path() / "no"));
    if (std::string(command) != "download") continue;
    // One "state total now" line per report, the last one the end.
    std::istringstream lines(run.out);
    // Lines start with state 0 while in progress. The run must report 2000 of 2000 bytes and end
    // with "1 0 0", while the failed run ends with state 2.
    std::string line, last;
    int progress = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("0 ", 0) == 0) ++progress;
      last = line;
    }
    EXPECT_GT(progress, 0);
    EXPECT_EQ(last, "1 0 0");
    EXPECT_NE(run.out.find("0 2000 2000\n"), std::string::npos) << run.out;
    EXPECT_EQ(failed.out.substr(failed.out.rfind("2 ")), "2 0 0\n");
  }
}

}  // namespace
