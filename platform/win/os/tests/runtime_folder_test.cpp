#include "platform/win/os/runtime_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace LM::win {
namespace {

mode_t FolderModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(RuntimeFolder, IsPrivateAndUnderTheSessionFolder) {
  const std::string folder = RuntimeFolder();
  EXPECT_EQ(folder, std::string(getenv("XDG_RUNTIME_DIR")) + "/LumoImagebox/");
  EXPECT_EQ(FolderModeOf(folder), 0700u);
}

TEST(RuntimeFolder, RefusesWhatAnotherUserCouldReach) {
  lumo::test::ScopedTempDir dir;
  const std::string base = dir.path().string();

  const std::string loose = base + "/loose";
  mkdir(loose.c_str(), 0777);
  chmod(loose.c_str(), 0777);
  EXPECT_TRUE(EnsurePrivateFolder(loose));
  EXPECT_EQ(FolderModeOf(loose), 0700u) << "our own folder is closed again";

  const std::string link = base + "/link";
  symlink(loose.c_str(), link.c_str());
  EXPECT_FALSE(EnsurePrivateFolder(link));

  const std::string file = dir.WriteFile("file", "x").string();
  EXPECT_FALSE(EnsurePrivateFolder(file));
  EXPECT_FALSE(EnsurePrivateFolder(""));

  if (geteuid() == 0) {
    const std::string foreign = base + "/foreign";
    mkdir(foreign.c_str(), 0700);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(EnsurePrivateFolder(foreign));
  }
}

}  // namespace
}  // namespace LM::win
