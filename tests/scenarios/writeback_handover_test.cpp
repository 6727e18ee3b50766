// Turns written back as the viewer leaves the picture, driven as a user
// does on a desktop with a window manager: a picture another program put in
// the turned one's place, or a folder made read-only, is left alone and
// the user is told why; a second start hands its picture over while a large
// PNG's turn is being written; a turn saved over its own file is not
// written again; and ending the viewer while the write runs finishes it.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
using namespace std::chrono_literals;

fs::path WriteFlat(const fs::path& folder, const std::string& name, QColor colour, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  const fs::path path = folder / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
  return path;
}

// Noise does not compress: its PNG takes seconds to encode again.
fs::path WriteNoise(const fs::path& folder, const std::string& name, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  std::uint32_t state = 12345;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = 0xFF000000u | (state >> 8);
    }
  }
  const fs::path path = folder / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG", 100)) << path;
  return path;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// VmRSS of a running process, 0 once it is gone.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

QSize SizeOf(const fs::path& path) {
  return QImageReader(QString::fromStdString(path.string())).size();
}

class WritebackScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop.Start(options, &error)) << error;
    DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n");
  }

  // Starts the viewer on the picture, waits until the picture is shown (the
  // title gives its size; a turn while it still loads has nothing to turn)
  // and finds the turn-right button (the hook only tells where it is; the
  // click is the user's).
  bool Open(const fs::path& picture) {
    viewer = desktop.StartProgram(
        "Imagebox", {"--FastOpen=" + picture.string()},
        {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Hover:btn_status_wnd_right_rotate"}});
    if (viewer <= 0) return false;
    const auto window = desktop.WaitForWindow(viewer, picture.filename().string() + " (");
    if (!window) return false;
    const std::string hook = "Test hook: hovering btn_status_wnd_right_rotate";
    if (!DesktopSession::WaitForLog(viewer, hook)) return false;
    const std::string line = DesktopSession::LogLines(viewer, hook).front();
    std::istringstream numbers(line.substr(line.find(" at ") + 4));
    int x = 0, y = 0, w = 0, h = 0;
    if (!(numbers >> x >> y >> w >> h)) return false;
    turnRight = {x + w / 2, y + h / 2};
    // A click on the picture gives the window the keyboard, as a user's would.
    return desktop.Click(window->x + window->width / 2, window->y + window->height / 2) &&
           desktop.WaitForFocus(window->id);
  }
  bool TurnRight() { return desktop.Click(turnRight.first, turnRight.second); }
  bool TitleShows(const std::string& name, std::chrono::milliseconds bound = 15s) {
    return desktop.WaitForWindow(viewer, name, bound).has_value();
  }

  DesktopOptions options;
  DesktopSession desktop;
  lumo::test::ScopedTempDir pictures;
  pid_t viewer = -1;
  std::pair<int, int> turnRight;
};

// Turned, then another program renames a new picture over the file, then
// the user steps on: the new picture keeps its bytes, the log says why and
// the tip names the file.
TEST_F(WritebackScenario, AFileSwappedAfterTheTurnIsLeftAloneAndTheTipSaysWhy) {
  const fs::path a = WriteFlat(pictures.path(), "swap-a.png", QColor(220, 30, 30), {240, 180});
  WriteFlat(pictures.path(), "swap-b.png", QColor(30, 30, 220), {240, 180});
  const fs::path staging = pictures.path() / "staging";
  fs::create_directory(staging);
  const fs::path incoming = WriteFlat(staging, "new.png", QColor(30, 200, 30), {120, 60});
  const std::string incomingBytes = Bytes(incoming);

  ASSERT_TRUE(Open(a)) << desktop.SaveShot("writeback_swap_open");
  ASSERT_TRUE(TurnRight());
  // The turn shows at once; nothing is written while the picture is shown.
  DesktopSession::Pause(500ms);
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "Rotation written").empty());
  fs::rename(incoming, a);

  ASSERT_TRUE(desktop.Key("Right"));
  const std::string reason = "is not written to the file: the file was changed by another program";
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, reason, 1, 15s))
      << desktop.SaveShot("writeback_swap_no_reason");
  EXPECT_NE(DesktopSession::LogLines(viewer, reason).front().find(a.string()), std::string::npos);
  EXPECT_TRUE(DesktopSession::WaitForLog(
      viewer,
      "Tip shown: swap-a.png: The rotation was not saved: the file was changed or removed by "
      "another program.",
      1, 10s))
      << desktop.SaveShot("writeback_swap_no_tip");
  desktop.SaveShot("writeback_swap_tip");
  EXPECT_EQ(Bytes(a), incomingBytes);
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "Rotation written").empty());
}

// The folder is made read-only after the turn: stepping on says so, naming
// the file, and the file keeps its bytes.
TEST_F(WritebackScenario, AFolderMadeReadOnlyAfterTheTurnSaysWhy) {
  const fs::path folder = pictures.path() / "locked";
  fs::create_directory(folder);
  const fs::path a = WriteFlat(folder, "lock-a.png", QColor(220, 30, 30), {240, 120});
  WriteFlat(folder, "lock-b.png", QColor(30, 30, 220), {240, 120});
  const std::string before = Bytes(a);
  ASSERT_TRUE(Open(a)) << desktop.SaveShot("writeback_locked_open");
  ASSERT_TRUE(TurnRight());
  DesktopSession::Pause(300ms);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  struct Unlock {
    fs::path folder;
    ~Unlock() { ::chmod(folder.c_str(), 0755); }
  } unlock{folder};

  ASSERT_TRUE(desktop.Key("Right"));
  EXPECT_TRUE(DesktopSession::WaitForLog(
      viewer,
      "Tip shown: lock-a.png: The rotation was not saved: the file or its folder is read-only.", 1,
      15s))
      << desktop.SaveShot("writeback_locked_no_tip");
  EXPECT_TRUE(TitleShows("lock-b.png"));
  EXPECT_EQ(Bytes(a), before);
}

// While a large PNG's turn is being written (the user turned it, then a
// second start brought another picture), the second start exits 0 and its
// picture is shown; the turn still reaches the file, whole.
TEST_F(WritebackScenario, ASecondStartIsHandedOverWhileALongWriteRuns) {
  const fs::path big = WriteNoise(pictures.path(), "big.png", {6000, 4000});
  const fs::path otherFolder = pictures.path() / "other";
  fs::create_directory(otherFolder);
  const fs::path other = WriteFlat(otherFolder, "other.png", QColor(30, 160, 30), {240, 180});

  ASSERT_TRUE(Open(big)) << desktop.SaveShot("writeback_handover_open");
  ASSERT_TRUE(TurnRight());
  DesktopSession::Pause(300ms);

  const auto started = std::chrono::steady_clock::now();
  const pid_t second = desktop.StartProgram("Imagebox", {"--FastOpen=" + other.string()});
  ASSERT_GT(second, 0);
  EXPECT_EQ(desktop.WaitExit(second, 30s), 0) << "the second start did not hand over";
  const auto handedOver = std::chrono::steady_clock::now() - started;
  const bool overlapped = DesktopSession::LogLines(viewer, "Rotation written").empty();
  EXPECT_TRUE(TitleShows("other.png")) << desktop.SaveShot("writeback_handover_not_shown");
  EXPECT_TRUE(DesktopSession::LogLines(second, "did not answer in time").empty());

  const std::string written = "Rotation written: " + big.string() + " (PNG) turned by 90";
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, written, 1, 120s));
  EXPECT_EQ(SizeOf(big), QSize(4000, 6000));
  std::cout << "hand-over took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(handedOver).count()
            << " ms; the write " << (overlapped ? "was still running" : "had ended") << "\n";
}

// Another program renames the shown picture within its folder: the title,
// the count and Right follow it within a second or two, a turn made before
// or after the rename is written to the file under its new name, and a turn
// of a picture whose file is really gone says so.
TEST_F(WritebackScenario, APictureRenamedElsewhereIsFollowedAndTakesItsTurns) {
  WriteFlat(pictures.path(), "ren-a.png", QColor(220, 30, 30), {240, 180});
  const fs::path b = WriteFlat(pictures.path(), "ren-b.png", QColor(30, 30, 220), {240, 180});
  WriteFlat(pictures.path(), "ren-c.png", QColor(30, 200, 30), {240, 180});
  const fs::path z = pictures.path() / "ren-z.png";
  ASSERT_TRUE(Open(b)) << desktop.SaveShot("writeback_rename_open");
  ASSERT_TRUE(TitleShows(" 2/3 ")) << desktop.SaveShot("writeback_rename_count");
  ASSERT_TRUE(TurnRight());
  DesktopSession::Pause(500ms);
  fs::rename(b, z);

  // Named anew with its size, counted once, within two seconds and a half.
  ASSERT_TRUE(TitleShows("ren-z.png (180 * 240, ", 2500ms)) << desktop.SaveShot("writeback_rename_title");
  EXPECT_TRUE(TitleShows(" 3/3 ")) << desktop.SaveShot("writeback_rename_title_count");
  EXPECT_FALSE(TitleShows(", 0)", 100ms)) << "no size";
  // Right goes on to the next picture, not to the same one under its new name.
  ASSERT_TRUE(desktop.Key("Right"));
  ASSERT_TRUE(TitleShows("ren-a.png (")) << desktop.SaveShot("writeback_rename_right");
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return SizeOf(z) == QSize(180, 240); }, 15s))
      << "the turn before the rename";
  EXPECT_FALSE(fs::exists(b));

  // Turned after the rename, from its new name.
  ASSERT_TRUE(desktop.Key("Left"));
  ASSERT_TRUE(TitleShows("ren-z.png (")) << desktop.SaveShot("writeback_rename_back");
  fs::rename(z, b);
  ASSERT_TRUE(TitleShows("ren-b.png (", 2500ms)) << desktop.SaveShot("writeback_rename_again");
  ASSERT_TRUE(TurnRight());
  ASSERT_TRUE(desktop.Key("Right"));
  ASSERT_TRUE(TitleShows("ren-c.png ("));
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return SizeOf(b) == QSize(240, 180); }, 15s))
      << "the turn after the rename";
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "not written").empty());

  // Really gone: the tip says so.
  ASSERT_TRUE(desktop.Key("Left"));
  ASSERT_TRUE(TitleShows("ren-b.png ("));
  fs::remove(b);
  ASSERT_TRUE(TurnRight());
  EXPECT_TRUE(DesktopSession::WaitForLog(
      viewer, "Tip shown: The rotation was not saved: the file was changed or removed by another program.",
      1, 10s))
      << desktop.SaveShot("writeback_rename_gone");
}

// Turned, then saved as over its own file: the file holds the turned
// picture, and leaving it does not turn it a second time.
TEST_F(WritebackScenario, SaveAsOverTheShownFileTurnsItOnce) {
  const fs::path a = WriteFlat(pictures.path(), "save-a.png", QColor(200, 40, 40), {240, 120});
  WriteFlat(pictures.path(), "save-b.png", QColor(40, 40, 200), {240, 120});
  ASSERT_TRUE(Open(a)) << desktop.SaveShot("writeback_save_open");
  ASSERT_TRUE(TurnRight());

  const char* const title = "Save as";  // IDS_MAINAPP_SAVEDILOG_TITLE, English
  ASSERT_TRUE(desktop.Key("ctrl+s"));
  ASSERT_TRUE(desktop.WaitForWindow(viewer, title, 15s)) << desktop.SaveShot("writeback_save_no_dialog");
  desktop.Key("ctrl+a");
  desktop.Type(a.string());
  desktop.Key("Return");
  // Asked whether to replace it: yes.
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    for (const WindowInfo& w : desktop.Windows(viewer))
      if (w.title.find(title) != std::string::npos && w.height < 300) return true;
    return false;
  })) << desktop.SaveShot("writeback_save_no_question");
  desktop.Key("alt+y");
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Save as wrote over the shown", 1, 15s))
      << desktop.SaveShot("writeback_save_not_saved");
  ASSERT_TRUE(desktop.WaitForNoWindow(viewer, title)) << desktop.SaveShot("writeback_save_stuck");
  EXPECT_EQ(SizeOf(a), QSize(120, 240));
  // The title tells the size of the file as it is now (a flat picture's is
  // below a kilobyte, told in bytes).
  const std::string size = "(120 * 240, " + std::to_string(fs::file_size(a)) + ")";
  EXPECT_TRUE(TitleShows("save-a.png " + size, 5s)) << size << " " << desktop.SaveShot("writeback_save_title");

  ASSERT_TRUE(desktop.Key("Right"));
  ASSERT_TRUE(TitleShows("save-b.png")) << desktop.SaveShot("writeback_save_no_step");
  DesktopSession::Pause(1s);
  EXPECT_EQ(SizeOf(a), QSize(120, 240)) << "turned twice";
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "Rotation written").empty());
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "not written as the view left it").empty());
}

// The viewer ends while the turn of a large PNG is being written: the write
// is finished, never cut, and the file is a whole picture.
TEST_F(WritebackScenario, EndingTheViewerFinishesAWriteStillRunning) {
  const fs::path big = WriteNoise(pictures.path(), "end.png", {4000, 3000});
  ASSERT_TRUE(Open(big)) << desktop.SaveShot("writeback_end_open");
  ASSERT_TRUE(TurnRight());
  DesktopSession::Pause(300ms);
  ASSERT_TRUE(desktop.Key("alt+F4"));
  EXPECT_EQ(desktop.WaitExit(viewer, 120s), 0);
  EXPECT_EQ(DesktopSession::LogLines(viewer, "Rotation written: " + big.string()).size(), 1u);
  QImageReader reader(QString::fromStdString(big.string()));
  EXPECT_EQ(reader.size(), QSize(3000, 4000));
  EXPECT_FALSE(reader.read().isNull()) << "the file is not whole";
  // Nothing is left beside the picture.
  EXPECT_EQ(std::distance(fs::directory_iterator(pictures.path()), fs::directory_iterator()), 1);
}

// The viewer is closed right after a 48 MP PNG's turn and a picture is
// opened while the turn is still being written (a double click in a file
// manager): the start shows its picture as the viewer now, never waiting
// for the write, and the ending viewer still writes the turn whole.
TEST_F(WritebackScenario, AStartWhileTheLastViewerStillWritesShowsItsPicture) {
  const fs::path big = WriteNoise(pictures.path(), "last.png", {8000, 6000});
  const fs::path otherFolder = pictures.path() / "other";
  fs::create_directory(otherFolder);
  const fs::path other = WriteFlat(otherFolder, "next.png", QColor(30, 160, 30), {240, 180});

  ASSERT_TRUE(Open(big)) << desktop.SaveShot("writeback_last_open");
  ASSERT_TRUE(TurnRight());
  DesktopSession::Pause(300ms);
  ASSERT_TRUE(desktop.Key("alt+F4"));
  ASSERT_TRUE(desktop.WaitForNoWindow(viewer, "last.png")) << desktop.SaveShot("writeback_last_stays");

  const pid_t next = desktop.StartProgram("Imagebox", {"--FastOpen=" + other.string()});
  ASSERT_GT(next, 0);
  const bool shown = desktop.WaitForWindow(next, "next.png (", 30s).has_value();
  const bool overlapped = DesktopSession::LogLines(viewer, "Rotation written").empty();
  EXPECT_TRUE(shown) << desktop.SaveShot("writeback_last_not_shown");
  EXPECT_TRUE(desktop.IsRunning(next)) << "the start ended instead of showing its picture";
  EXPECT_TRUE(DesktopSession::LogLines(next, "did not let go in time").empty());

  // What the ending viewer holds while it writes, for the log (a figure,
  // not a bound).
  long mostHeldKb = 0;
  const auto writeStarted = std::chrono::steady_clock::now();
  while (desktop.IsRunning(viewer) && std::chrono::steady_clock::now() - writeStarted < 300s) {
    mostHeldKb = std::max(mostHeldKb, ResidentKb(viewer));
    DesktopSession::Pause(50ms);
  }
  EXPECT_EQ(desktop.WaitExit(viewer, 10s), 0);
  EXPECT_EQ(DesktopSession::LogLines(viewer, "Rotation written: " + big.string()).size(), 1u);
  EXPECT_EQ(SizeOf(big), QSize(6000, 8000));
  std::cout << "the write " << (overlapped ? "was still running" : "had ended")
            << " when the start showed its picture; the ending viewer held at most "
            << mostHeldKb / 1024 << " MB after its window went\n";
}

}  // namespace
