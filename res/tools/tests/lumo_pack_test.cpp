// The packer program as the build runs it: the password comes from an
// environment variable or a file, never from the command line.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "res/tools/tests/zip_reader.h"
#include "res/tools/zip_packer.h"
#include "tests/support/test_env.h"

// The test's own environment is handed to each child, so a variable set with setenv just before a
// run is seen by the packer.
extern char** environ;

namespace {
namespace fs = std::filesystem;

// Runs the built packer with the given arguments after its own path and returns its exit code. It
// returns -1 when the child cannot be started or does not exit normally, which can never match the
// tool's 0, 1 or 2.
int RunPack(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string tool = LUMO_PACK_TOOL;
  argv.push_back(tool.data());
  // The argument array needs mutable char pointers, so they point into this copy, which lives
  // until the child has been waited for.
  std::vector<std::string> copy = args;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(LumoPack, PasswordFromTheEnvironmentOrAFile) {
  lumo::test::ScopedTempDir dir;
  dir.WriteFile("skin/SkinXml/LoadSkinXml.xml", "<skin/>");
  const std::string folder = (dir.path() / "skin").string();
  const std::string byEnv = (dir.path() / "env.snk").string();
  const std::string byFile = (dir.path() / "file.snk").string();

  // Set in this process just before spawning, so only the child started next needs it.
  setenv("LUMO_TEST_SKIN_PASSWORD", "QWZTR", 1);
  ASSERT_EQ(RunPack({"--output", byEnv, "--password-env", "LUMO_TEST_SKIN_PASSWORD", folder}), 0);
  // The trailing newline is dropped, since only the file's first line is read as the password.
  std::string passFile = dir.WriteFile("pass", "QWZTR\n").string();
  ASSERT_EQ(RunPack({"--output", byFile, "--password-file", passFile, folder}), 0);

  for (const std::string& out : {byEnv, byFile}) {
    auto back = LM::pack::test::ReadZip(out, "QWZTR", LM::pack::kEntryTime);
    ASSERT_TRUE(back) << out;
    EXPECT_TRUE(back->allEncrypted) << out;
    EXPECT_EQ(back->files.at("SkinXml/LoadSkinXml.xml"), "<skin/>") << out;
    // A wrong password must give no read-back at all.
    EXPECT_FALSE(LM::pack::test::ReadZip(out, "WRONG", LM::pack::kEntryTime)) << out;
  }
}

TEST(LumoPack, RefusesToFallBackOrGuess) {
  lumo::test::ScopedTempDir dir;
  dir.WriteFile("ui/a.xml", "a");
  const std::string folder = (dir.path() / "ui").string();
  const std::string out = (dir.path() / "out.zip").string();
  // Unset so the lookup is surely empty, which must end in exit code 1 rather than a plain
  // package.
  unsetenv("LUMO_TEST_NO_PASSWORD");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      // An encrypted package asked for without a password is an error, not a
      // plain package.
      {{"--output", out, "--password-env", "LUMO_TEST_NO_PASSWORD", folder}, 1},
      {{"--output", out, "--password-file", (dir.path() / "none").string(), folder}, 1},
      {{"--output", out, "--password-file", dir.WriteFile("blank", "\n").string(), folder}, 1},
      {{"--output", out, "--password", "QWZTR", folder}, 2},
      {{"--output", out}, 2},
      {{folder}, 2},
  };
  // Each case must fail with its code and leave no package behind: no plain fallback and no
  // partial file.
  for (const Case& c : cases) {
    EXPECT_EQ(RunPack(c.args), c.exitCode) << c.args[c.args.size() - 2];
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
