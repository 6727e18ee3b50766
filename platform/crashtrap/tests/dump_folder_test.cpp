/*
 * Tests how the folder for crash reports is chosen. The first choice is a "dump" folder in the
 * program folder. If that cannot be made, it is LumoImagebox/dump under an absolute data home;
 * with no data home given, it is the same under HOME/.local/share. Otherwise the result is an
 * empty string. A second test checks that the executable's folder ends with a slash.
 */
#include "platform/crashtrap/dump_folder.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace LM::crashtrap {
namespace {
namespace fs = std::filesystem;

TEST(DumpFolder, BesideTheProgramElseTheDataFolder) {
  lumo::test::ScopedTempDir dir;
  const std::string root = dir.path().string();
  fs::create_directories(dir.path() / "program");
  const std::string program = root + "/program/";
  // "dump" taken by a file: the program folder cannot hold reports.
  dir.WriteFile("blocked/dump", "a file");
  const std::string blocked = root + "/blocked/";
  dir.WriteFile("not-a-folder", "a file");

  EXPECT_EQ(ChooseDumpFolder(program, root + "/data", root), program + "dump/");
  // Choosing a folder also creates it.
  EXPECT_TRUE(fs::is_directory(program + "dump"));

  EXPECT_EQ(ChooseDumpFolder(blocked, root + "/data", root), root + "/data/LumoImagebox/dump/");
  // A folder created under the data home is private to its owner.
  EXPECT_EQ(fs::status(root + "/data/LumoImagebox/dump").permissions() & fs::perms::all,
            fs::perms::owner_all);
  // A relative data home is ignored for HOME/.local/share.
  EXPECT_EQ(ChooseDumpFolder(blocked, "relative", root),
            root + "/.local/share/LumoImagebox/dump/");
  EXPECT_EQ(ChooseDumpFolder("", "", root), root + "/.local/share/LumoImagebox/dump/");

  // The data home is given but is a file, so nothing is chosen, even though HOME is usable.
  EXPECT_EQ(ChooseDumpFolder(blocked, root + "/not-a-folder", root), "");
  EXPECT_EQ(ChooseDumpFolder(blocked, "", ""), "");
  EXPECT_EQ(ChooseDumpFolder(blocked, "relative", "also-relative"), "");
}

TEST(DumpFolder, ExecutableFolderEndsWithASeparator) {
  std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::exists(folder + fs::read_symlink("/proc/self/exe").filename().string()));
}

}  // namespace
}  // namespace LM::crashtrap
