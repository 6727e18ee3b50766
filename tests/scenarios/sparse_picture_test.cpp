// A picture that is mostly nothing (a valid GIF header, then 8 GiB of zeros
// that cost no disk) beside ordinary ones, driven as a user does: it is read
// ahead, stepped onto and refused with its reason; a second start hands its
// picture over at once; Alt+F4 on it ends the viewer at once. None of it
// may wait on a reader working through the zeros.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using namespace std::chrono_literals;

// Far shorter than the minute and a half a reader took over the zeros, and
// long enough for a loaded machine.
constexpr auto kDeadline = 20s;

fs::path WriteFlat(const fs::path& folder, const std::string& name, QColor colour) {
  QImage image(240, 180, QImage::Format_RGB32);
  image.fill(colour);
  const fs::path path = folder / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
  return path;
}

// A 16 x 16 GIF's screen and two-colour table, then zeros to 8 GiB.
fs::path WriteSparseGif(const fs::path& folder, const std::string& name) {
  const unsigned char head[] = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x80, 0, 0,
                                0,   0,   0,   255, 0,   0};
  const fs::path path = folder / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::write(fd, head, sizeof head), static_cast<ssize_t>(sizeof head));
  EXPECT_EQ(::ftruncate(fd, off_t{8} << 30), 0);
  ::close(fd);
  return path;
}

TEST(SparsePicture, NeitherTheHandOverNorTheCloseWaitsOnIt) {
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  lumo::test::ScopedTempDir pictures;
  const fs::path a = WriteFlat(pictures.path(), "a.png", QColor(200, 40, 40));
  WriteSparseGif(pictures.path(), "b.gif");
  const fs::path c = WriteFlat(pictures.path(), "c.png", QColor(40, 40, 200));

  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");

  // Opened on its neighbour: the GIF is read ahead first.
  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + a.string()});
  ASSERT_GT(viewer, 0);
  auto window = desktop.WaitForWindow(viewer, "a.png (");
  ASSERT_TRUE(window) << "no viewer window";
  ASSERT_TRUE(desktop.Click(window->x + window->width / 2, window->y + window->height / 2));
  ASSERT_TRUE(desktop.WaitForFocus(window->id));

  ASSERT_TRUE(desktop.Key("Right"));
  EXPECT_TRUE(DesktopSession::WaitForLog(viewer, "b.gif refused: the file is too large for the viewer", 1,
                                         kDeadline))
      << desktop.SaveShot("sparse_not_refused");
  EXPECT_TRUE(desktop.WaitForWindow(viewer, "b.gif", kDeadline)) << desktop.SaveShot("sparse_title");

  // A second start while the GIF is the picture shown hands over at once.
  const pid_t second = desktop.StartProgram("Imagebox", {"--FastOpen=" + c.string()});
  ASSERT_GT(second, 0);
  EXPECT_EQ(desktop.WaitExit(second, kDeadline), 0) << "the second start did not hand over in time";
  EXPECT_TRUE(desktop.WaitForWindow(viewer, "c.png (", kDeadline))
      << desktop.SaveShot("sparse_not_handed_over");

  // Back onto the GIF, and closed there.
  window = desktop.WaitForWindow(viewer, "c.png (");
  ASSERT_TRUE(window);
  ASSERT_TRUE(desktop.Click(window->x + window->width / 2, window->y + window->height / 2));
  ASSERT_TRUE(desktop.WaitForFocus(window->id));
  ASSERT_TRUE(desktop.Key("Left"));
  EXPECT_TRUE(desktop.WaitForWindow(viewer, "b.gif", kDeadline)) << desktop.SaveShot("sparse_back");
  ASSERT_TRUE(desktop.CloseWithAltF4(viewer, window->id)) << desktop.SaveShot("sparse_not_closed");
  EXPECT_EQ(desktop.WaitExit(viewer, kDeadline), 0) << "the viewer did not end in time";
}

}  // namespace
