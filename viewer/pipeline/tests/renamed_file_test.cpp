// Finding where another program renamed a file: by what a rename keeps.
#include "viewer/pipeline/renamed_file.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using LM::FileKey;
using LM::FindRenamedFile;

// A `FileKey` identifies the file itself rather than its name or its bytes. `FindRenamedFile`
// returns the candidate holding the same file, or an empty string.
TEST(RenamedFile, TheNewNameThatIsTheSameFile) {
  lumo::test::ScopedTempDir dir;
  auto path = [&](const char* name) { return (dir.path() / name).wstring(); };
  dir.WriteFile("shown.png", "the shown picture");
  // Same bytes in a different file, so matching by content would wrongly pick it.
  dir.WriteFile("other.png", "the shown picture");  // the same bytes, another file
  const FileKey shown = FileKey::Of(path("shown.png"));
  ASSERT_TRUE(shown.valid);
  EXPECT_FALSE(FileKey::Of(path("missing.png")).valid);
  // A missing file and an empty path both give an invalid key.
  EXPECT_FALSE(FileKey::Of(L"").valid);

  // The rename keeps the file's identity. The copy made from it right after is a new file with
  // equal bytes.
  fs::rename(dir.path() / "shown.png", dir.path() / "renamed.png");
  fs::copy_file(dir.path() / "renamed.png", dir.path() / "copy.png");
  struct Case {
    const char* label;
    std::vector<std::wstring> candidates;
    std::wstring found;
  };
  const Case cases[] = {
      {"renamed among others", {path("other.png"), path("copy.png"), path("renamed.png")},
       path("renamed.png")},
      {"a copy or equal bytes are other files", {path("other.png"), path("copy.png")}, L""},
      {"a name with no file", {path("shown.png"), path("gone.png")}, L""},
      {"nothing new", {}, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindRenamedFile(shown, c.candidates), c.found) << c.label;
  // A default `FileKey` is invalid and matches nothing, even a candidate that exists.
  EXPECT_EQ(FindRenamedFile(FileKey{}, {path("renamed.png")}), L"") << "an unknown file";
}

}  // namespace
