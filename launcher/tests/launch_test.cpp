// Runs a copy of the real launcher in a scratch program folder, with a
// stand-in viewer library placed beside it or in version folders, and reads
// back how the library was called.

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/os/reg_key.h"
#include "tests/support/test_env.h"

// Read by Run to copy this process's environment into each launch.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using LM::win::CRegKey;
using LM::win::RegRoot;

// Run sets this to the record file's path for every launch, and Record parses that file
// afterwards.
constexpr char kRecordVariable[] = "LUMO_FAKE_FRAMEWORK_RECORD";
// Passed only when a case gives an environment value; otherwise it is stripped from the inherited
// environment, so the shell running the tests cannot steer the choice.
constexpr char kRecoverVariable[] = "RECOVER_VERSION";

// Picks which built library PlaceLibrary copies: kNoEntry is used by the case that expects "Could
// not find exported function".
enum class Fake { kFramework, kNoEntry };

struct Library {
  const char* folder;  // relative to the program folder; "." beside it
  Fake fake = Fake::kFramework;
};

// One row of the precedence table, with inputs first and expectations after. A null expectation is
// not checked, except loaded_from, whose null requires that no record was written.
struct LaunchCase {
  const char* name;
  std::vector<std::string> args = {};
  std::optional<std::string> environment = std::nullopt;  // RECOVER_VERSION
  // Written by SetRootValue under the current-user root; null deletes the value.
  const char* pv = nullptr;
  const char* opv = nullptr;
  // When true, an empty file named ImageboxMain is created in the program folder; opv is expected
  // to win only then.
  bool marker = false;
  std::vector<Library> libraries = {};
  const char* loaded_from = nullptr;  // folder of the library called; null: none
  // Checked only when loaded_from is set; "" expects an empty recover field, as in the first case.
  const char* recover_seen = nullptr;  // RECOVER_VERSION inside the call
  const char* log_has = nullptr;
  const char* log_lacks = nullptr;
};

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits each line at its first '=', so "path=/pics/a b=c.jpg" gives key "path" and value "/pics/a
// b=c.jpg". Lines without '=' are skipped, a repeated key keeps its last value, and a missing file
// gives an empty map, which the tests read as the entry not having been called.
std::map<std::string, std::string> ReadRecord(const fs::path& path) {
  std::map<std::string, std::string> fields;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return fields;
}

// The value is deleted first, so null leaves it absent rather than empty. Each byte is widened to
// one wide character, which keeps the ASCII versions used here unchanged. An ASSERT failure
// returns from this helper only.
void SetRootValue(const wchar_t* name, const char* value) {
  CRegKey key;
  ASSERT_EQ(key.Create(RegRoot::kCurrentUser, L""), 0);
  key.DeleteValue(name);
  if (value) {
    const std::string text = value;
    ASSERT_EQ(key.SetStringValue(name, std::wstring(text.begin(), text.end())), 0);
  }
}

// A scratch program folder holding a copy of the launcher.
class ScratchInstall {
 public:
  // dir_ is declared before program_ and record_, so it exists when their paths are built. The
  // record file sits beside prog, outside the program folder.
  ScratchInstall() : program_(dir_.path() / "prog"), record_(dir_.path() / "record.txt") {
    fs::create_directories(program_);
    fs::copy_file(LUMO_LAUNCHER_EXE, program_ / "Imagebox");
  }

  const fs::path& program() const { return program_; }

  // The folder is joined to the program folder, so "../outside" lands in a sibling of prog.
  // copy_file without options throws when the target exists, so each folder can be placed only
  // once per install.
  void PlaceLibrary(const Library& library) const {
    const fs::path folder = program_ / library.folder;
    fs::create_directories(folder);
    fs::copy_file(library.fake == Fake::kFramework ? LUMO_FAKE_FRAMEWORK : LUMO_FAKE_NO_ENTRY,
                  folder / "libFramework.so");
  }

  // Starts the launcher and returns its exit status, -1 when it did not exit.
  int Run(const std::vector<std::string>& args,
          const std::optional<std::string>& recover = std::nullopt) const {
    // The test's environment minus both controlled variables; the record path is then always
    // added, and RECOVER_VERSION only when given.
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      if (text.starts_with(std::string(kRecoverVariable) + "=") ||
          text.starts_with(std::string(kRecordVariable) + "=")) {
        continue;
      }
      env.push_back(text);
    }
    env.push_back(std::string(kRecordVariable) + "=" + record_.string());
    if (recover) env.push_back(std::string(kRecoverVariable) + "=" + *recover);

    const std::string exe = (program_ / "Imagebox").string();
    std::vector<std::string> argv_text = {exe};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    // argv and envp point into argv_text and env, which must stay unchanged until posix_spawn
    // returns.
    for (auto& text : argv_text) argv.push_back(text.data());
    for (auto& text : env) envp.push_back(text.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    std::error_code ec;
    // Removed before each run, so a record from an earlier run of the same install cannot pass for
    // this one; the error_code keeps a missing file from throwing.
    fs::remove(record_, ec);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    // A failed wait or a death by signal gives -1, which differs from the exit codes 0 and 1 the
    // tests expect.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Empty when the library's entry was not called.
  std::map<std::string, std::string> Record() const { return ReadRecord(record_); }
  std::string Log() const { return ReadText(program_ / "debug.log"); }

 private:
  lumo::test::ScopedTempDir dir_;
  fs::path program_;
  fs::path record_;
};

class LaunchTest : public ::testing::Test {
 protected:
  // Set before any case runs, so every launcher inherits it through Run's copy of environ.
  static void SetUpTestSuite() {
    // The machine hive of a test stays inside the sandbox.
    const fs::path machine = lumo::test::SandboxRoot() / "machine";
    setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);
  }
  // Each test leaves both registry values deleted, so none reaches the next test.
  void TearDown() override {
    SetRootValue(L"pv", nullptr);
    SetRootValue(L"opv", nullptr);
  }
};

TEST_F(LaunchTest, ChoosesTheLibraryByPrecedence) {
  std::string overlong = "11";  // grows into a valid version of 128 characters
  for (int i = 0; i < 63; ++i) overlong += ".1";
  // The expected order, from the rows: a library beside the launcher, then the switch, then the
  // environment, then opv when the marker exists, then pv. An invalid switch stops the search, an
  // invalid environment value falls through to the registry, and the 128-character value is
  // skipped without logging.
  const LaunchCase cases[] = {
      {.name = "beside the launcher, nothing else asked",
       .args = {"--recover-version=2.0.0.1"}, .environment = "3.0", .pv = "2.0.0.1",
       .libraries = {{"."}, {"2.0.0.1"}, {"3.0"}}, .loaded_from = ".", .recover_seen = ""},
      {.name = "switch names the folder",
       .args = {"--recover-version=2.0.0.1"}, .environment = "3.0", .pv = "4.0",
       .libraries = {{"2.0.0.1"}, {"3.0"}, {"4.0"}}, .loaded_from = "2.0.0.1",
       .recover_seen = "2.0.0.1"},
      {.name = "invalid switch ends the search",
       .args = {"--recover-version=1..2"}, .environment = "3.0", .pv = "3.0",
       .libraries = {{"3.0"}}, .log_has = "Invalid command line version: 1..2"},
      {.name = "switch leading out of the folder",
       .args = {"-recover-version=../outside"}, .libraries = {{"../outside"}},
       .log_has = "Invalid command line version: ../outside"},
      {.name = "environment names the folder",
       .environment = "3.0", .pv = "2.0.0.1", .libraries = {{"3.0"}, {"2.0.0.1"}},
       .loaded_from = "3.0", .recover_seen = "3.0"},
      {.name = "invalid environment falls to the registry",
       .environment = "01.2", .pv = "2.0.0.1", .libraries = {{"01.2"}, {"2.0.0.1"}},
       .loaded_from = "2.0.0.1", .recover_seen = "2.0.0.1",
       .log_has = "Invalid environment version: 01.2"},
      {.name = "overlong environment counts as absent",
       .environment = overlong, .pv = "2.0.0.1", .libraries = {{"2.0.0.1"}},
       .loaded_from = "2.0.0.1", .log_lacks = "Invalid environment version"},
      {.name = "registry pv", .pv = "2.0.0.1", .libraries = {{"2.0.0.1"}},
       .loaded_from = "2.0.0.1", .recover_seen = "2.0.0.1"},
      {.name = "opv wins while the marker exists",
       .pv = "2.0.0.1", .opv = "1.0.0.9", .marker = true,
       .libraries = {{"2.0.0.1"}, {"1.0.0.9"}}, .loaded_from = "1.0.0.9"},
      {.name = "opv ignored without the marker",
       .pv = "2.0.0.1", .opv = "1.0.0.9", .libraries = {{"2.0.0.1"}, {"1.0.0.9"}},
       .loaded_from = "2.0.0.1"},
      {.name = "registry value leading out of the folder",
       .pv = "../outside", .libraries = {{"../outside"}},
       .log_has = "Invalid registry version: ../outside"},
      {.name = "no library and no version",
       .log_has = "Could not get ImageboxMain DLL version."},
      {.name = "version folder without the library", .pv = "2.0.0.1",
       .log_has = "Failed to load RecoverMain DLL from "},
      {.name = "library without the entry", .libraries = {{".", Fake::kNoEntry}},
       .log_has = "Could not find exported function"},
  };

  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh install per case keeps one case's libraries, marker and debug.log out of the next.
    ScratchInstall install;
    // Both values are set or deleted on every pass, so a value left by the previous case cannot
    // leak in.
    SetRootValue(L"pv", c.pv);
    SetRootValue(L"opv", c.opv);
    if (c.marker) std::ofstream(install.program() / "ImageboxMain") << "";
    for (const Library& library : c.libraries) install.PlaceLibrary(library);

    // Every case expects exit 0, even when no library loads; the outcome shows only in the record
    // and the log.
    EXPECT_EQ(install.Run(c.args, c.environment), 0);

    const auto record = install.Record();
    const std::string log = install.Log();
    if (c.loaded_from) {
      // An ASSERT here ends the whole test at the first case whose library was not called.
      ASSERT_FALSE(record.empty());
      // canonical resolves "." and "..", so "." compares equal to the program folder itself.
      const fs::path expected = fs::canonical(install.program() / c.loaded_from);
      EXPECT_EQ(fs::canonical(record.at("folder")), expected);
      // cwd checks that the launcher made the library's folder the working folder before calling
      // its entry.
      EXPECT_EQ(fs::canonical(record.at("cwd")), expected);
      if (c.recover_seen) {
        EXPECT_EQ(record.at("recover"), c.recover_seen);
      }
    } else {
      EXPECT_TRUE(record.empty()) << "the library was called";
    }
    if (c.log_has) {
      EXPECT_NE(log.find(c.log_has), std::string::npos) << log;
    }
    if (c.log_lacks) {
      EXPECT_EQ(log.find(c.log_lacks), std::string::npos) << log;
    }
  }
}

TEST_F(LaunchTest, ExitCodeTellsAViewerThatCouldNotStart) {
  ScratchInstall install;
  install.PlaceLibrary({"."});
  EXPECT_EQ(install.Run({}), 0);
  // Set in this process's own environment, which Run copies into the second launch only.
  setenv("LUMO_FAKE_FRAMEWORK_FAIL", "1", 1);
  EXPECT_EQ(install.Run({}), 1);
  // Unset even when the EXPECT above fails, because an EXPECT does not leave the test.
  unsetenv("LUMO_FAKE_FRAMEWORK_FAIL");

  // The optional export is absent from every viewer library: that is no
  // error, so nothing of these runs reaches the error level.
  const std::string log = install.Log();
  const size_t at = log.find("Could not find exported function");
  ASSERT_NE(at, std::string::npos);
  // start is just past the newline before the message, or 0 when the message is on the first line,
  // so the level tag is searched for only on that line.
  const size_t newline = log.rfind('\n', at);
  const size_t start = newline == std::string::npos ? 0 : newline + 1;
  EXPECT_NE(log.substr(start, at - start).find(" INFO "), std::string::npos);
  EXPECT_EQ(log.find(" ERROR "), std::string::npos) << log;
}

// For every row, including the one without a switch, both pointers must be non-null; no path named
// means an empty string.
TEST_F(LaunchTest, HandsTheFastOpenValueOverWhole) {
  struct {
    std::vector<std::string> args;
    std::string path;
  } const cases[] = {
      {{}, ""},
      {{"--FastOpen"}, ""},
      {{"--FastOpen=/pics/a b=c.jpg"}, "/pics/a b=c.jpg"},
      {{"-fastopen=/pics/\xe5\x9b\xbe.png"}, "/pics/\xe5\x9b\xbe.png"},
      // A name that is not UTF-8 still reaches its file.
      {{"--FastOpen=/pics/\xff.png"}, "/pics/\xff.png"},
      {{"--FastOpen=/pics/x.png", "--", "--FastOpen=/other.png"}, "/pics/x.png"},
  };
  // One install serves every row; Run removes the record before each launch.
  ScratchInstall install;
  install.PlaceLibrary({"."});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(install.Run(c.args), 0);
    const auto record = install.Record();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.at("path_null"), "0");
    EXPECT_EQ(record.at("path"), c.path);
    EXPECT_EQ(record.at("instance_null"), "0");
  }

  // The viewer changes its working folder, so a relative path arrives whole.
  ASSERT_EQ(install.Run({"--FastOpen=pics/../rel/x.png"}), 0);
  // The expected value is the test's working folder joined with the lexically reduced path, so
  // pics/../rel/x.png is resolved against the folder the launcher started in, not the library
  // folder that becomes its working folder.
  EXPECT_EQ(install.Record().at("path"), (fs::current_path() / "rel/x.png").string());
}

// Several pictures named on the command line: the first is opened, and the
// log says which and that the others are not.
TEST_F(LaunchTest, SeveralBarePathsOpenTheFirstAndSaySo) {
  ScratchInstall install;
  install.PlaceLibrary({"."});
  ASSERT_EQ(install.Run({"/pics/a.jpg", "/pics/b.jpg"}), 0);
  const auto record = install.Record();
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.at("path"), "/pics/a.jpg");
  // "1 more given" counts the paths after the first one: here just /pics/b.jpg.
  EXPECT_NE(install.Log().find("Opening /pics/a.jpg only (1 more given)"), std::string::npos)
      << install.Log();
}

}  // namespace
