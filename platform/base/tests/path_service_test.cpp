/*
 * Checks PathService lookups and the helpers GetProgramFolder, GetModuleFile and GetModuleFolder
 * on Linux. Folder keys must come back absolute and ending in a slash, file keys without one, and
 * unknown keys or a null output must fail. Results are compared with /proc/self/exe, with dladdr
 * and with the variables XDG_DATA_HOME, TMPDIR and HOME. The last test checks that an override
 * replaces a key's value until it is removed.
 */
#include "platform/base/path_service.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::PathService;

// Wraps PathService::Get so that each failed lookup is reported with its key while the test goes
// on with an empty path.
fs::path Get(int key) {
  fs::path path;
  EXPECT_TRUE(PathService::Get(key, &path)) << "key " << key;
  return path;
}

// Looks at the native string directly, and an empty path counts as not ending in a slash.
bool EndsWithSlash(const fs::path& path) {
  return !path.native().empty() && path.native().back() == '/';
}

TEST(PathServiceTest, EveryFolderEndsWithSlash) {
  for (int key : {base::DIR_CURRENT, base::DIR_EXE, base::DIR_MODULE, base::DIR_TEMP,
                  base::DIR_HOME, base::DIR_LOCAL_APP_DATA}) {
    fs::path folder = Get(key);
    EXPECT_TRUE(EndsWithSlash(folder)) << folder;
    EXPECT_TRUE(folder.is_absolute()) << folder;
  }
  EXPECT_FALSE(EndsWithSlash(Get(base::FILE_EXE)));
  fs::path unused;
  EXPECT_FALSE(PathService::Get(base::PATH_END, &unused));
  EXPECT_FALSE(PathService::Get(base::DIR_EXE, nullptr));
}

TEST(PathServiceTest, ProgramAndModuleFoldersAreThisTestsFolder) {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(Get(base::FILE_EXE), exe);
  // Appending an empty path to parent_path adds just the trailing slash, so /x/y/test gives /x/y/.
  EXPECT_EQ(Get(base::DIR_EXE), exe.parent_path() / "");
  // The base library is linked statically into this test program.
  EXPECT_EQ(Get(base::DIR_MODULE), exe.parent_path() / "");
  EXPECT_EQ(base::GetProgramFolder(), (exe.parent_path() / "").wstring());
}

TEST(PathServiceTest, ModuleFolderOfASharedLibrary) {
  Dl_info info{};
  // printf lives in the shared C library, so dladdr names that library's file, and canonical
  // resolves links so it matches the path returned by the helpers.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &info), 0);
  fs::path libc = fs::canonical(info.dli_fname);
  EXPECT_EQ(base::GetModuleFile(reinterpret_cast<void*>(&std::printf)), libc);
  EXPECT_EQ(base::GetModuleFolder(reinterpret_cast<void*>(&std::printf)),
            (libc.parent_path() / "").wstring());
  EXPECT_EQ(base::GetModuleFolder(nullptr), L"");
}

TEST(PathServiceTest, DataAndTempFoldersFollowTheEnvironment) {
  lumo::test::ScopedTempDir dir;
  const std::string saved_data = getenv("XDG_DATA_HOME");
  const std::string saved_tmp = getenv("TMPDIR");
  const std::string home = getenv("HOME");

  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  setenv("TMPDIR", dir.path().c_str(), 1);
  EXPECT_EQ(Get(base::DIR_LOCAL_APP_DATA), dir.path() / "");
  EXPECT_EQ(Get(base::DIR_TEMP), dir.path() / "");

  // Relative values are ignored, as the XDG rules ask.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  setenv("TMPDIR", "relative", 1);
  // With relative values, the test expects the fallbacks HOME/.local/share/ and /tmp/.
  EXPECT_EQ(Get(base::DIR_LOCAL_APP_DATA), fs::path(home) / ".local/share/");
  EXPECT_EQ(Get(base::DIR_TEMP), fs::path("/tmp/"));

  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Get(base::DIR_LOCAL_APP_DATA), fs::path(home) / ".local/share/");
  EXPECT_EQ(Get(base::DIR_HOME), fs::path(home) / "");

  // Restores the saved values so that later tests see the environment as it was.
  setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  setenv("TMPDIR", saved_tmp.c_str(), 1);
}

TEST(PathServiceTest, OverrideWinsUntilRemoved) {
  lumo::test::ScopedTempDir dir;
  fs::path real = Get(base::DIR_EXE);
  ASSERT_TRUE(PathService::Override(base::DIR_EXE, dir.path()));
  EXPECT_EQ(Get(base::DIR_EXE), dir.path() / "");
  // The test expects GetProgramFolder to follow the DIR_EXE override as well.
  EXPECT_EQ(base::GetProgramFolder(), (dir.path() / "").wstring());
  PathService::RemoveOverride(base::DIR_EXE);
  EXPECT_EQ(Get(base::DIR_EXE), real);
  // Overrides are refused for PATH_END and for an empty path.
  EXPECT_FALSE(PathService::Override(base::PATH_END, dir.path()));
  EXPECT_FALSE(PathService::Override(base::DIR_EXE, fs::path()));
}

}  // namespace
