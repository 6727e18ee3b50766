/*
 * Tests the icon list inside a real QApplication. An index follows only the kind of file: the same
 * extension in any case or folder gives the same index, and a missing file or a FIFO is still
 * answered. Each size code maps to a fixed pixel size.
 */
#include "platform/win/ui/shell_icons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>

#include "tests/support/test_env.h"

namespace LM {
namespace {

void EnsureIconApp() {
  static int argc = 1;
  static char name[] = "shell_icons_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// Keeps the forward slashes that the path already has; the backslash case below is built from
// this.
std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

TEST(ShellIcons, OneIndexPerKindOfFileNeverOpeningTheFile) {
  EnsureIconApp();
  lumo::test::ScopedTempDir dir;
  const auto png = dir.WriteFile("a.png", "x");
  // The upper-case extension in a subfolder must still share a.png's index, so the extension match
  // ignores case.
  const auto otherPng = dir.WriteFile("sub/B.PNG", "y");
  const auto text = dir.WriteFile("notes.txt", "z");
  const auto fifo = dir.path() / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const int pngIndex = GetShellIconIndex(Wide(png));
  ASSERT_GE(pngIndex, 0);
  EXPECT_EQ(GetShellIconIndex(Wide(otherPng)), pngIndex);
  EXPECT_EQ(GetShellIconIndex(Wide(dir.path() / "missing.png")), pngIndex) << "judged by name";
  // A FIFO would block a reader; it is answered by its kind at once.
  EXPECT_GE(GetShellIconIndex(Wide(fifo)), 0);
  // Turns only the last separator into a backslash, which gives a path of mixed separators that
  // must still map to the PNG index.
  std::wstring backslashed = Wide(otherPng);
  backslashed[backslashed.rfind(L'/')] = L'\\';
  EXPECT_EQ(GetShellIconIndex(backslashed), pngIndex);

  const int textIndex = GetShellIconIndex(Wide(text));
  const int folderIndex = GetShellIconIndex(Wide(dir.path() / "sub"));
  EXPECT_NE(textIndex, pngIndex);
  EXPECT_NE(folderIndex, pngIndex);
  EXPECT_NE(folderIndex, textIndex);
  for (int index : {pngIndex, textIndex, folderIndex}) EXPECT_FALSE(GetShellIcon(index).isNull());

  // An empty path gives -1. Both -1 and an index far past the end of the list give a null icon.
  EXPECT_EQ(GetShellIconIndex(L""), -1);
  EXPECT_TRUE(GetShellIcon(-1).isNull());
  EXPECT_TRUE(GetShellIcon(1 << 20).isNull());
}

TEST(ShellIcons, ListSizesFollowTheSizeCodes) {
  EnsureIconApp();
  const struct {
    int code;
    QSize size;
  } cases[] = {{kShellIconsLarge, {32, 32}},      {kShellIconsSmall, {16, 16}},
               {kShellIconsExtraLarge, {48, 48}}, {kShellIconsSysSmall, {16, 16}},
               {kShellIconsJumbo, {256, 256}}};
  for (const auto& c : cases) {
    QSize size;
    EXPECT_TRUE(GetShellIconListSize(c.code, &size)) << c.code;
    EXPECT_EQ(size, c.size) << c.code;
  }
  QSize untouched(7, 7);
  // Codes 5 and -1 lie outside the enum; the call must fail and leave the size as it was.
  EXPECT_FALSE(GetShellIconListSize(5, &untouched));
  EXPECT_FALSE(GetShellIconListSize(-1, &untouched));
  EXPECT_EQ(untouched, QSize(7, 7));
}

}  // namespace
}  // namespace LM
