// The viewer started for real through the launcher, driven by the test hook:
// crop mode under an X server this test starts (its handles are seen on the
// screen), and the desktop wallpaper under the offscreen platform with
// GSettings writing into a key file.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "platform/base/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_server.h"

extern char** environ;

namespace {

using lumo::test::ScopedEnv;
using lumo::test::StartProcess;
using lumo::test::WaitProcess;

namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);

fs::path ProgramFolder() {
  const char* folder = std::getenv("LUMO_BIN_DIR");
  return folder ? fs::path(folder) : fs::path();
}

size_t CountLines(const fs::path& log, pid_t pid, const std::string& text) {
  std::ifstream in = lumo::test::OpenLogOfThisRun(log);
  const std::string tag = " " + std::to_string(pid) + ":";
  size_t count = 0;
  for (std::string line; std::getline(in, line);)
    count += line.find(tag) != std::string::npos && line.find(text) != std::string::npos;
  return count;
}

bool WaitForLine(const fs::path& log, pid_t pid, const std::string& text, size_t count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    // A program that ended writes nothing more: its last lines are read once.
    const bool ended = lumo::test::ProcessEnded(pid);
    if (CountLines(log, pid, text) >= count) return true;
    if (ended || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ViewCommandsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = ProgramFolder();
    launcher = bin / "Imagebox";
    ASSERT_TRUE(fs::exists(launcher)) << launcher;
    machine = std::make_unique<ScopedEnv>(
        "LUMO_MACHINE_CONFIG_DIR", (lumo::test::SandboxRoot() / "machine").string());
    log = logging::ChooseLogFile(bin);
    ASSERT_FALSE(log.empty());
  }

  fs::path bin;
  fs::path launcher;
  fs::path log;
  std::unique_ptr<ScopedEnv> machine;
  lumo::test::ScopedTempDir pictures;
};

bool IsHandleBlue(QRgb c) { return qRed(c) == 0 && qGreen(c) == 174 && qBlue(c) == 255; }

TEST_F(ViewCommandsProcessTest, CropModeDrawsItsHandlesOnTheScreen) {
  lumo::test::XvfbServer x;
  std::string error;
  ASSERT_TRUE(x.Start(1280, 1024, &error)) << error;
  const fs::path picture = pictures.path() / "forest.png";
  QImage image(1800, 1200, QImage::Format_RGB32);
  image.fill(QColor(34, 110, 34));
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));

  ScopedEnv display("DISPLAY", x.display());
  ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
  ScopedEnv exitAfter("LUMO_MAIN_FRAME_EXIT_AFTER", "2");
  pid_t first = -1;
  {
    ScopedEnv keys("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Menu:15");
    first = StartProcess({launcher.string(), "--FastOpen=" + picture.string()});
  }
  ASSERT_GT(first, 0);
  // Once after the open request, once after the entries.
  ASSERT_TRUE(WaitForLine(log, first, "Test hook: showing " + picture.string(), 2));

  const fs::path shot = pictures.path() / "screen.png";
  int blue = 0;
  QImage screen;
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (blue < 100 && std::chrono::steady_clock::now() < deadline) {
    const pid_t import = StartProcess({"import", "-window", "root", "-screen", shot.string()});
    ASSERT_GT(import, 0) << "import (ImageMagick) missing";
    ASSERT_EQ(WaitProcess(import), 0);
    screen.load(QString::fromStdString(shot.string()));
    blue = 0;
    for (int y = 0; y < screen.height(); ++y)
      for (int xx = 0; xx < screen.width(); ++xx) blue += IsHandleBlue(screen.pixel(xx, y));
    if (blue < 100) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
#ifdef LUMO_SCREENSHOT_DIR
  fs::create_directories(LUMO_SCREENSHOT_DIR);
  screen.save(QStringLiteral(LUMO_SCREENSHOT_DIR "/crop_mode.png"));
#endif
  // Eight 7 × 7 handles and the frame between them.
  EXPECT_GE(blue, 8 * 7 * 7);

  const pid_t second = StartProcess({launcher.string(), "--FastOpen=" + picture.string()});
  EXPECT_EQ(WaitProcess(second), 0);
  EXPECT_EQ(WaitProcess(first), 0);
}

constexpr char kGnomeSchema[] = R"(<schemalist>
  <enum id="lumo.test.options">
    <value nick="none" value="0"/><value nick="wallpaper" value="1"/>
    <value nick="centered" value="2"/><value nick="scaled" value="3"/>
    <value nick="stretched" value="4"/><value nick="zoom" value="5"/>
  </enum>
  <schema id="org.gnome.desktop.background" path="/org/gnome/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-uri-dark" type="s"><default>''</default></key>
    <key name="picture-options" enum="lumo.test.options"><default>'zoom'</default></key>
  </schema>
</schemalist>
)";

TEST_F(ViewCommandsProcessTest, CentredWallpaperIsWrittenToGSettingsWithAnExactCopy) {
  // The schema of its own, whatever the machine has installed.
  const fs::path schemas = lumo::test::SandboxRoot() / "wallpaper-schemas";
  fs::create_directories(schemas);
  std::ofstream(schemas / "lumo-test.gschema.xml") << kGnomeSchema;
  ASSERT_EQ(std::system(("glib-compile-schemas '" + schemas.string() + "'").c_str()), 0);

  const fs::path picture = pictures.path() / "desk.png";
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));

  const char* data = std::getenv("XDG_DATA_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(data && config) << "the test main sets the XDG folders";
  // Named by what it holds: a PNG.
  const fs::path copy = fs::path(data) / "lm_bg_desk.png";
  const fs::path keyfile = fs::path(config) / "glib-2.0" / "settings" / "keyfile";

  ScopedEnv schemaDir("GSETTINGS_SCHEMA_DIR", schemas.string());
  ScopedEnv backend("GSETTINGS_BACKEND", "keyfile");
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  ScopedEnv exitAfter("LUMO_MAIN_FRAME_EXIT_AFTER", "1");
  ScopedEnv keys("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Menu:160");
  const pid_t viewer = StartProcess({launcher.string(), "--FastOpen=" + picture.string()});
  ASSERT_GT(viewer, 0);
  EXPECT_EQ(WaitProcess(viewer), 0);

  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(ReadAll(copy), ReadAll(picture)) << "desktops read the content, not the name";
  const std::string settings = ReadAll(keyfile);
  EXPECT_NE(settings.find("picture-uri='file://" + copy.string() + "'"), std::string::npos)
      << settings;
  EXPECT_NE(settings.find("picture-options='centered'"), std::string::npos) << settings;
}

}  // namespace
