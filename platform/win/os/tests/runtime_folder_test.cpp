/*
 * Tests RuntimeFolder and EnsurePrivateFolder against real folders, links and files in a scoped
 * temporary directory. A loose folder of our own must come back with mode 0700. A symlink, a plain
 * file, the empty path and a folder owned by uid 65534 must be refused. The trouble text must name
 * the folder and the reason for each unusable session folder. Parts that chown need root, so they
 * run only when geteuid() is 0.
 */
#include "platform/win/os/runtime_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"

namespace LM::win {
namespace {

// Returns the permission bits only; lstat does not follow a link, and on failure `st` stays
// zeroed, so the result is 0 and any 0700 check fails.
mode_t FolderModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(RuntimeFolder, IsPrivateAndUnderTheSessionFolder) {
  const std::string folder = RuntimeFolder();
  // The expected path keeps its trailing slash, so this also fixes the exact form RuntimeFolder
  // returns.
  EXPECT_EQ(folder, std::string(getenv("XDG_RUNTIME_DIR")) + "/LumoImagebox/");
  EXPECT_EQ(FolderModeOf(folder), 0700u);
}

TEST(RuntimeFolder, RefusesWhatAnotherUserCouldReach) {
  lumo::test::ScopedTempDir dir;
  const std::string base = dir.path().string();

  const std::string loose = base + "/loose";
  mkdir(loose.c_str(), 0777);
  // mkdir's mode is cut by the umask, so chmod sets 0777 exactly and the folder really starts open
  // to others.
  chmod(loose.c_str(), 0777);
  EXPECT_TRUE(EnsurePrivateFolder(loose));
  EXPECT_EQ(FolderModeOf(loose), 0700u) << "our own folder is closed again";

  const std::string link = base + "/link";
  symlink(loose.c_str(), link.c_str());
  // The link's target has just been made private, so the refusal can only come from the link
  // itself.
  EXPECT_FALSE(EnsurePrivateFolder(link));

  const std::string file = dir.WriteFile("file", "x").string();
  EXPECT_FALSE(EnsurePrivateFolder(file));
  EXPECT_FALSE(EnsurePrivateFolder(""));

  // Only root can give a folder to another user, so the ownership case is skipped otherwise.
  if (geteuid() == 0) {
    const std::string foreign = base + "/foreign";
    mkdir(foreign.c_str(), 0700);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(EnsurePrivateFolder(foreign));
  }
}

// Each way the session's folder can be unusable is told, naming the folder,
// so a program that runs without it can say why in its log.
TEST(RuntimeFolder, SaysWhyTheSessionFolderCannotBeUsed) {
  lumo::test::ScopedTempDir dir;
  const std::string base = dir.path().string();
  const std::string file = dir.WriteFile("file", "x").string();
  mkdir((base + "/elsewhere").c_str(), 0700);
  mkdir((base + "/linked").c_str(), 0700);
  // `linked` is private, but its LumoImagebox entry is a link to another private folder, so only
  // the link check can refuse it.
  symlink((base + "/elsewhere").c_str(), (base + "/linked/LumoImagebox").c_str());
  struct Case {
    std::string xdg;
    std::string says;
  } cases[] = {
      {base + "/missing", "cannot be created"},
      {file, "cannot be created"},
      {base + "/linked", "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg);
    lumo::test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.xdg);
    std::string trouble;
    EXPECT_EQ(RuntimeFolder(&trouble), "");
    // The message must name the full subfolder, not just the session folder given in the variable.
    EXPECT_NE(trouble.find(c.xdg + "/LumoImagebox"), std::string::npos) << trouble;
    EXPECT_NE(trouble.find(c.says), std::string::npos) << trouble;
  }
  if (geteuid() == 0) {
    mkdir((base + "/foreign").c_str(), 0700);
    const std::string folder = base + "/foreign/LumoImagebox";
    mkdir(folder.c_str(), 0700);
    // The folder has the right mode and only its owner is wrong, so ownership alone must cause the
    // refusal.
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    lumo::test::ScopedEnv runtime("XDG_RUNTIME_DIR", base + "/foreign");
    std::string trouble;
    EXPECT_EQ(RuntimeFolder(&trouble), "");
    EXPECT_NE(trouble.find("belongs to another user"), std::string::npos) << trouble;

    // A session folder of another user: nothing is made in it, and the
    // log is told whose it is.
    const std::string session = base + "/session-of-nobody";
    mkdir(session.c_str(), 0700);
    ASSERT_EQ(chown(session.c_str(), 65534, 65534), 0);
    lumo::test::ScopedEnv other("XDG_RUNTIME_DIR", session);
    trouble.clear();
    EXPECT_EQ(RuntimeFolder(&trouble), "");
    EXPECT_NE(trouble.find(session + "/LumoImagebox"), std::string::npos) << trouble;
    EXPECT_NE(trouble.find("belongs to another user (uid 65534)"), std::string::npos) << trouble;
    // RuntimeFolder must refuse before creating anything inside another user's session folder.
    EXPECT_FALSE(std::filesystem::exists(session + "/LumoImagebox"));
  }
}

}  // namespace
}  // namespace LM::win
