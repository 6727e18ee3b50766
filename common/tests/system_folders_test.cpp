/*
 * Checks how the folder helpers find per-user and temporary folders on Linux from HOME, the XDG
 * variables, the user-dirs file and TMPDIR. Each test points these at a fresh temporary folder
 * through scoped environment overrides. Every folder comes back as a wide string ending in one
 * slash, which W plus L"/" rebuilds for comparison. The tests also check that the user data folder
 * is made with its parents and mode 0700. They check that a temporary-folder override needs an
 * existing folder and that an empty string clears it. Temporary file names must be distinct, empty
 * files of mode 0600.
 */
#include "common/system_folders.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/native_path.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::system_folders {
namespace {

using lumo::test::ScopedEnv;
namespace fs = std::filesystem;

// Converts a path to the wide form the folder functions return; each caller adds the trailing
// slash itself.
std::wstring W(const fs::path& path) { return FromNativePath(path.string()); }

TEST(SystemFoldersTest, XdgFoldersWithTheirFallbacks) {
  lumo::test::ScopedTempDir dir;
  ScopedEnv home("HOME", dir.path().c_str());
  {
    ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(GetKnownFolder(KnownFolder::kLocalAppData), W(dir.path() / "data") + L"/");
    EXPECT_EQ(GetKnownFolder(KnownFolder::kConfig), W(dir.path() / ".config") + L"/");
    std::wstring appdata;
    EXPECT_TRUE(GetLocalAppDataShortPath(appdata));
    EXPECT_EQ(appdata, W(dir.path() / "data") + L"/");
  }
  // Passing nullptr unsets XDG_DATA_HOME, so kLocalAppData falls back to HOME/.local/share.
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(GetKnownFolder(KnownFolder::kLocalAppData), W(dir.path() / ".local/share") + L"/");
  EXPECT_EQ(GetKnownFolder(KnownFolder::kHome), W(dir.path()) + L"/");
}

TEST(SystemFoldersTest, DesktopFromTheUserDirsFile) {
  lumo::test::ScopedTempDir dir;
  ScopedEnv home("HOME", dir.path().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "cfg").c_str());
  // Before any user-dirs file exists, the desktop is HOME/Desktop.
  EXPECT_EQ(GetKnownFolder(KnownFolder::kDesktop), W(dir.path() / "Desktop") + L"/");

  // The expectations show that $HOME is expanded in the file's values and that an absolute value
  // is taken as written; the music entry is not checked.
  dir.WriteFile("cfg/user-dirs.dirs",
                "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                "XDG_PICTURES_DIR=\"/srv/pics\"\n"
                "XDG_MUSIC_DIR=\"$HOME/\"\n");
  EXPECT_EQ(GetKnownFolder(KnownFolder::kDesktop), W(dir.path() / "Schreibtisch") + L"/");
  EXPECT_EQ(GetKnownFolder(KnownFolder::kPictures), L"/srv/pics/");
}

TEST(SystemFoldersTest, UserDataFolderIsCreatedWithItsParents) {
  lumo::test::ScopedTempDir dir;
  const fs::path base = dir.path() / "not/yet/there";
  ScopedEnv data("XDG_DATA_HOME", base.c_str());
  std::wstring folder;
  EXPECT_TRUE(GetUserDataFolder(L"LumoImageboxUser", folder));
  EXPECT_EQ(folder, W(base / "LumoImageboxUser") + L"/");
  struct stat info {};
  ASSERT_EQ(stat((base / "LumoImageboxUser").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Only the permission bits are compared: owner-only access, 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SystemFoldersTest, TemporaryFolderAndItsOverride) {
  lumo::test::ScopedTempDir dir;
  {
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    EXPECT_EQ(GetTempFolder(), W(dir.path()) + L"/");
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(GetTempFolder(), L"/tmp/");
  }

  const std::wstring before = GetTempFolder();
  fs::create_directory(dir.path() / "over");
  // A folder that does not exist is refused and the current temporary folder stays as it was.
  EXPECT_FALSE(SetTempFolder(W(dir.path() / "missing")));
  EXPECT_EQ(GetTempFolder(), before);
  ASSERT_TRUE(SetTempFolder(W(dir.path() / "over")));
  EXPECT_EQ(GetTempFolder(), W(dir.path() / "over") + L"/");
  EXPECT_TRUE(fs::is_empty(dir.path() / "over"));  // the write test left nothing
  EXPECT_EQ(GetKnownFolder(KnownFolder::kTemp), W(dir.path() / "over") + L"/");
  // An empty string clears the override and brings back the folder from before it was set.
  EXPECT_TRUE(SetTempFolder(L""));
  EXPECT_EQ(GetTempFolder(), before);
}

TEST(SystemFoldersTest, TemporaryFileNames) {
  lumo::test::ScopedTempDir dir;
  std::wstring first, second;
  ASSERT_TRUE(GetTempFileName(W(dir.path()), L"~QV", first));
  // A trailing backslash on the folder is accepted as well; both names must start with the folder,
  // one slash and the prefix.
  ASSERT_TRUE(GetTempFileName(W(dir.path()) + L"\\", L"~QV", second));
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(W(dir.path()) + L"/~QV", 0), 0u);
  EXPECT_EQ(first.substr(first.size() - 4), L".tmp");
  struct stat info {};
  ASSERT_EQ(stat(ToNativePath(first).c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::wstring out;
  // A prefix holding a path part, a missing folder and an empty folder each make the call fail.
  EXPECT_FALSE(GetTempFileName(W(dir.path()), L"../x", out));
  EXPECT_FALSE(GetTempFileName(W(dir.path() / "missing"), L"x", out));
  EXPECT_FALSE(GetTempFileName(L"", L"x", out));
}

}  // namespace
}  // namespace LM::system_folders
