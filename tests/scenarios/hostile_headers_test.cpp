// Two hostile JPEGs beside an ordinary picture, as a user meets them in a
// folder: one whose EXIF first directory claims 0xFFFF entries (FreeImage's
// reader died on it, also when it was only read ahead as the neighbour) and
// one of 521 bytes that declares 65000 x 65000 progressive (the size probe
// built gigabytes for it). Stepping onto each, the viewer stays, shows the
// first one and refuses the second.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

using namespace std::chrono_literals;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;

std::string Segment(unsigned char type, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(type), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

bool WriteJpeg(const std::filesystem::path& path, const QColor& colour) {
  QImage image(240, 180, QImage::Format_RGB888);
  image.fill(colour);
  return QImageWriter(QString::fromStdString(path.string()), "jpg").write(image);
}

TEST(HostileHeaders, NeighboursThatOnceTookTheViewerDown) {
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  lumo::test::ScopedTempDir folder;
  const auto plain = folder.path() / "a-plain.jpg";
  const auto bomb = folder.path() / "b-bomb.jpg";
  ASSERT_TRUE(WriteJpeg(plain, QColor(200, 40, 40)));
  ASSERT_TRUE(WriteJpeg(bomb, QColor(40, 40, 200)));
  {
    std::ifstream in(bomb, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string exif = std::string("Exif\0\0MM\0\x2A\0\0\0\x08\xFF\xFF", 16) + std::string(24, '\0');
    std::ofstream(bomb, std::ios::binary | std::ios::trunc)
        << jpeg.substr(0, 2) + Segment(0xE1, exif) + jpeg.substr(2);
  }
  const std::string frame = Segment(0xC2, std::string("\x08\xFD\xE8\xFD\xE8\x01\x01\x11\x00", 9));
  folder.WriteFile("c-huge.jpg", "\xFF\xD8" + frame +
                                     Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
                                     std::string(480, '\x55') + "\xFF\xD9");

  DesktopSession desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(options, &error)) << error;
  DesktopSession::WriteUserIni();
  const pid_t viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + plain.string()});
  ASSERT_GT(viewer, 0);
  const auto window = desktop.WaitForWindow(viewer, "a-plain.jpg", 30s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "First paint", 1, 30s));
  // The bomb is the neighbour read ahead now.
  DesktopSession::WaitForLog(viewer, "left unread", 1, 10s);
  EXPECT_TRUE(desktop.IsRunning(viewer));

  desktop.Click(window->x + window->width / 2, window->y + window->height / 2);
  ASSERT_TRUE(desktop.Key("Right"));
  EXPECT_TRUE(desktop.WaitForWindow(viewer, "b-bomb.jpg", 20s)) << desktop.SaveShot("hostile_bomb");
  // Shown, in its own colour.
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] {
        // JPEG keeps a flat colour within a step or two; count a tolerance's worth.
        const QImage screen = desktop.Grab();
        int near = 0;
        for (int dr = -3; dr <= 3; ++dr) {
          for (int db = -3; db <= 3; ++db) {
            near += DesktopSession::CountColour(screen, *window, QColor(40 + dr, 40, 200 + db));
          }
        }
        return near > 200 * 150;
      },
      20s))
      << desktop.SaveShot("hostile_bomb_shown");
  EXPECT_TRUE(desktop.IsRunning(viewer));

  ASSERT_TRUE(desktop.Key("Right"));
  EXPECT_TRUE(desktop.WaitForWindow(viewer, "c-huge.jpg", 20s)) << desktop.SaveShot("hostile_huge");
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] { return !DesktopSession::LogLines(viewer, "over the pixel budget").empty(); },
      20s));
  EXPECT_TRUE(desktop.IsRunning(viewer));
  desktop.Kill(viewer);
}

}  // namespace
