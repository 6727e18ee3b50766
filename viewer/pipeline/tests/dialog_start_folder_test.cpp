#include "viewer/pipeline/dialog_start_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const fs::path& path) { return LM::FromNativePath(path.string()); }

// Where the dialogs open: beside the shown picture while its folder is there,
// else the Pictures folder while it is there, else home; never the program's
// folder or the working folder.
TEST(DialogStartFolder, PictureFolderThenPicturesThenHome) {
  const fs::path home = std::getenv("HOME");
  const fs::path pictures = home / "Pictures";
  lumo::test::ScopedTempDir shown;
  const fs::path picture = shown.WriteFile("album/a.jpg", "x");

  fs::remove_all(pictures);
  EXPECT_EQ(LM::DialogStartFolder(Wide(picture)), Wide(picture.parent_path()) + L"/");
  // A picture whose folder went away, and no picture at all, fall back.
  EXPECT_EQ(LM::DialogStartFolder(Wide(shown.path() / "gone" / "b.jpg")), Wide(home) + L"/");
  EXPECT_EQ(LM::DialogStartFolder(L""), Wide(home) + L"/");

  fs::create_directories(pictures);
  EXPECT_EQ(LM::DialogStartFolder(L""), Wide(pictures) + L"/");
  EXPECT_EQ(LM::DialogStartFolder(Wide(shown.path() / "gone" / "b.jpg")), Wide(pictures) + L"/");
  EXPECT_EQ(LM::DialogStartFolder(Wide(picture)), Wide(picture.parent_path()) + L"/");
  fs::remove_all(pictures);
}

}  // namespace
