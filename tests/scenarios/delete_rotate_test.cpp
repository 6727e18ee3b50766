// Deleting and turning pictures as a user does, on a desktop with a window
// manager: the question before the trash (No keeps the file, Yes trashes
// it), no question when the settings want none, a trash that refuses
// (the picture stays and the user is told why), turns the file cannot take
// (an animated GIF, a read-only JPEG: a tip, and the bytes stay), the page
// without a picture after the last one is deleted in full screen, and the
// zoom lock's check mark in the picture's menu.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
using namespace std::chrono_literals;

constexpr const char* kQuestionTitle = "Delete picture";  // IDS_MAINAPP_DELETE_TITLE, English

void WriteSettings(bool askBeforeDelete) {
  DesktopSession::WriteUserIni(std::string("[AppConfig]\nIsFirstUse=0\nSelectLangType=English\n") +
                               "DelFileToTipsDlg=" + (askBeforeDelete ? "1" : "0") + "\n");
}

fs::path WriteFlat(const fs::path& folder, const std::string& name, QColor colour,
                   const char* format = "PNG") {
  QImage image(240, 180, QImage::Format_RGB32);
  image.fill(colour);
  const fs::path path = folder / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format)) << path;
  return path;
}

// Two frames of one pixel each, red then blue, looping: an animation.
fs::path WriteAnimatedGif(const fs::path& folder, const std::string& name) {
  const unsigned char bytes[] = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,          // screen, 2 colours
      0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                            // red, blue
      0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
      0x21, 0xF9, 4, 0, 10, 0, 0, 0,                                 // 100 ms
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,           // index 0
      0x21, 0xF9, 4, 0, 10, 0, 0, 0,
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,           // index 1
      0x3B};
  const fs::path path = folder / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  return path;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path TrashFolder() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"; }

class DeleteRotateScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop.Start(options, &error)) << error;
  }

  // Starts the viewer on the picture and waits for its window.
  std::optional<WindowInfo> Open(const fs::path& picture,
                                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
    viewer = desktop.StartProgram("Imagebox", {"--FastOpen=" + picture.string()}, env);
    if (viewer <= 0) return std::nullopt;
    auto window = desktop.WaitForWindow(viewer, picture.filename().string());
    // A click on the picture gives the window the keyboard, as a user's would.
    if (window) desktop.Click(window->x + window->width / 2, window->y + window->height / 2);
    return window;
  }
  bool TitleShows(const std::string& name) {
    return desktop.WaitForWindow(viewer, name, 10s).has_value();
  }
  // The question box, once it has the keyboard.
  std::optional<WindowInfo> WaitForQuestion() {
    auto box = desktop.WaitForWindow(viewer, kQuestionTitle, 10s);
    if (!box) return box;
    if (!DesktopSession::WaitUntil([&] { return desktop.FocusedWindow() == box->id; })) return {};
    return box;
  }

  DesktopOptions options;
  DesktopSession desktop;
  lumo::test::ScopedTempDir pictures;
  pid_t viewer = -1;
};

TEST_F(DeleteRotateScenario, DeleteAsksFirstNoKeepsTheFileYesTrashesIt) {
  WriteSettings(true);
  const fs::path a = WriteFlat(pictures.path(), "ask-a.png", QColor(220, 30, 30));
  WriteFlat(pictures.path(), "ask-b.png", QColor(30, 30, 220));
  const auto window = Open(a);
  ASSERT_TRUE(window) << desktop.SaveShot("delete_ask_open");

  ASSERT_TRUE(desktop.Key("Delete"));
  ASSERT_TRUE(WaitForQuestion()) << desktop.SaveShot("delete_ask_no_question");
  const auto asked = DesktopSession::LogLines(viewer, "Asking before the trash: Move this picture");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked.front().find("ask-a.png"), std::string::npos) << asked.front();
  desktop.SaveShot("delete_ask_question");
  ASSERT_TRUE(desktop.Key("Escape"));  // the box's No
  ASSERT_TRUE(desktop.WaitForNoWindow(viewer, kQuestionTitle)) << desktop.SaveShot("delete_ask_stays");
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "answered no", 1, 5s));
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(TrashFolder() / "files" / "ask-a.png"));
  EXPECT_TRUE(TitleShows("ask-a.png"));

  ASSERT_TRUE(desktop.Key("Delete"));
  ASSERT_TRUE(WaitForQuestion()) << desktop.SaveShot("delete_ask_no_second_question");
  ASSERT_TRUE(desktop.Key("Return"));  // Yes is the default button
  EXPECT_TRUE(TitleShows("ask-b.png")) << desktop.SaveShot("delete_ask_after_yes");
  DesktopSession::Pause(300ms);
  const auto after = desktop.WaitForWindow(viewer, "ask-b.png", 1s);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->fullscreen) << "the Enter that answered went on to the window";
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(TrashFolder() / "files" / "ask-a.png"));
}

TEST_F(DeleteRotateScenario, DeleteWithoutTheSettingTrashesAtOnce) {
  WriteSettings(false);
  const fs::path a = WriteFlat(pictures.path(), "now-a.png", QColor(220, 30, 30));
  WriteFlat(pictures.path(), "now-b.png", QColor(30, 30, 220));
  ASSERT_TRUE(Open(a));
  ASSERT_TRUE(desktop.Key("Delete"));
  EXPECT_TRUE(TitleShows("now-b.png")) << desktop.SaveShot("delete_now");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(TrashFolder() / "files" / "now-a.png"));
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "Asking before the trash").empty());
  EXPECT_FALSE(desktop.WaitForWindow(viewer, kQuestionTitle, 500ms));
}

// Deleting the folder's last picture in full screen leaves for the page
// without a picture, in the window: no tool bar (leaving full screen used to
// bring it back), no other window of the viewer left on screen. (A slide
// show takes no shortcut; its way there is tried on the main window itself.)
TEST_F(DeleteRotateScenario, DeletingTheLastPictureLeavesNoBarOfAPicture) {
  WriteSettings(false);
  const QColor page(0xee, 0xee, 0xee);  // the page's background, where the tool bar would be
  const fs::path last = WriteFlat(pictures.path(), "last.png", QColor(220, 30, 30));
  const auto window = Open(last);
  ASSERT_TRUE(window) << desktop.SaveShot("last_open");
  ASSERT_TRUE(desktop.Key("Return"));
  // Full screen: the window covers the screen.
  const auto coversScreen = [&](const WindowInfo& w) {
    return w.width == options.width && w.height == options.height;
  };
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    const auto shown = desktop.WaitForWindow(viewer, "last.png", 1s);
    return shown && coversScreen(*shown);
  })) << desktop.SaveShot("last_not_full_screen");

  ASSERT_TRUE(desktop.Key("Delete"));
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return !fs::exists(last); }));
  std::optional<WindowInfo> pageWindow;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    for (const WindowInfo& w : desktop.Windows(viewer))
      if (!w.popup && !w.hidden && !coversScreen(w) && w.title.find("last.png") == std::string::npos)
        pageWindow = w;
    return pageWindow.has_value();
  })) << desktop.SaveShot("last_stays_full_screen");
  EXPECT_EQ(pageWindow->width, window->width);
  // The bottom band, where the tool bar sits over a picture, is the page.
  WindowInfo band = *pageWindow;
  band.y += band.height - 43;
  band.height = 43;
  EXPECT_TRUE(DesktopSession::WaitUntil([&] {
    return DesktopSession::CountColour(desktop.Grab(), band, page) == band.width * band.height;
  })) << desktop.SaveShot("last_tool_bar");
  // No popup of the picture stays (one that is going gets its time).
  int shown = 0;
  EXPECT_TRUE(DesktopSession::WaitUntil([&] {
    shown = 0;
    for (const WindowInfo& w : desktop.Windows(viewer)) shown += !w.hidden;
    return shown == 1;
  })) << shown << " windows " << desktop.SaveShot("last_popups");
}

// The sandbox's trash cannot be made (a file stands where its folder
// belongs): the picture stays, shown and on disk, and the tip says why.
TEST_F(DeleteRotateScenario, TrashRefusalKeepsThePictureAndSaysWhy) {
  WriteSettings(false);
  const fs::path trash = TrashFolder();
  const fs::path aside = trash.string() + ".aside";
  if (fs::exists(trash)) fs::rename(trash, aside);
  fs::create_directories(trash.parent_path());
  std::ofstream(trash) << "not a folder";
  struct Restore {
    fs::path trash, aside;
    ~Restore() {
      fs::remove(trash);
      if (fs::exists(aside)) fs::rename(aside, trash);
    }
  } restore{trash, aside};

  const fs::path a = WriteFlat(pictures.path(), "kept-a.png", QColor(220, 30, 30));
  WriteFlat(pictures.path(), "kept-b.png", QColor(30, 30, 220));
  const std::string before = Bytes(a);
  ASSERT_TRUE(Open(a));
  ASSERT_TRUE(desktop.Key("Delete"));
  ASSERT_TRUE(DesktopSession::WaitForLog(
      viewer, "Tip shown: The picture was not deleted: the trash could not take it.", 1, 10s))
      << desktop.SaveShot("delete_refused");
  desktop.SaveShot("delete_refused_tip");
  EXPECT_EQ(DesktopSession::LogLines(viewer, "refused by the trash").size(), 1u);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(Bytes(a), before);
  EXPECT_TRUE(TitleShows("kept-a.png"));
}

// Turns the file cannot take still show, with a tip that says why, and the
// file keeps its bytes, also after the viewer let go of the picture.
TEST_F(DeleteRotateScenario, TurnsTheFileCannotTakeSayWhyAndKeepTheBytes) {
  WriteSettings(false);
  const fs::path gif = WriteAnimatedGif(pictures.path(), "turn-a.gif");
  const fs::path jpeg = WriteFlat(pictures.path(), "turn-b.jpg", QColor(30, 160, 30), "JPG");
  ASSERT_EQ(::chmod(jpeg.c_str(), 0444), 0);
  const std::string gifBytes = Bytes(gif);
  const std::string jpegBytes = Bytes(jpeg);

  // The hook only tells where the button is; the click is the user's.
  ASSERT_TRUE(Open(gif, {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Hover:btn_status_wnd_right_rotate"}}));
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Test hook: hovering btn_status_wnd_right_rotate"));
  const std::string line =
      DesktopSession::LogLines(viewer, "Test hook: hovering btn_status_wnd_right_rotate").front();
  std::istringstream numbers(line.substr(line.find(" at ") + 4));
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(numbers >> x >> y >> w >> h) << line;
  const int cx = x + w / 2, cy = y + h / 2;

  ASSERT_TRUE(desktop.Click(cx, cy));
  EXPECT_TRUE(DesktopSession::WaitForLog(
      viewer, "Tip shown: The rotation was not saved: this format cannot be written back.", 1, 10s))
      << desktop.SaveShot("rotate_gif");

  ASSERT_TRUE(desktop.Key("Right"));
  ASSERT_TRUE(TitleShows("turn-b.jpg"));
  ASSERT_TRUE(desktop.Click(cx, cy));
  EXPECT_TRUE(DesktopSession::WaitForLog(
      viewer, "Tip shown: The rotation was not saved: the file or its folder is read-only.", 1, 10s))
      << desktop.SaveShot("rotate_readonly");

  // Back and forth lets the pictures go; then the viewer ends.
  ASSERT_TRUE(desktop.Key("Left"));
  ASSERT_TRUE(TitleShows("turn-a.gif"));
  desktop.Kill(viewer);
  EXPECT_EQ(Bytes(gif), gifBytes);
  EXPECT_EQ(Bytes(jpeg), jpegBytes);
  EXPECT_TRUE(DesktopSession::LogLines(viewer, "not written as the view left it").empty());
}

// The zoom lock shows as a check mark in the picture's menu, chosen and
// looked at as a user does: the menu opened with the right button, the item
// chosen by keys, the mark read from the screen.
TEST_F(DeleteRotateScenario, LockZoomShowsItsCheckMark) {
  WriteSettings(false);
  const fs::path a = WriteFlat(pictures.path(), "lock-a.png", QColor(220, 30, 30));
  const auto window = Open(a);
  ASSERT_TRUE(window);
  const int px = window->x + window->width / 2, py = window->y + window->height / 2;

  // The menu's pixels while it is open at the same place each time.
  const auto menuShot = [&](const std::string& name, QRect* where) -> QImage {
    if (!desktop.Click(px, py, 3)) return {};
    const std::optional<WindowInfo> menu = lumo::test::WaitForPaintedPopup(desktop, viewer);
    if (!menu || menu->width <= 50 || menu->height <= 200) return {};
    const QRect rect(menu->x, menu->y, menu->width, menu->height);
    if (where) *where = rect;
    const QImage shot = desktop.Grab().copy(rect);
    desktop.SaveShot(name);
    desktop.Key("Escape");
    desktop.WaitUntil([&] {
      for (const WindowInfo& w : desktop.Windows(viewer))
        if (w.popup && !w.hidden && w.height > 200) return false;
      return true;
    });
    return shot;
  };
  // Fit is greyed while the picture is fitted, so two steps down reach Lock
  // zoom; Enter chooses it (and must not reach the window as well).
  const auto chooseLock = [&] {
    desktop.Click(px, py, 3);
    ASSERT_TRUE(lumo::test::WaitForPopups(desktop, viewer, 1)) << "no menu";
    desktop.Key("Down");
    desktop.Key("Down");
    desktop.Key("Return");
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return !lumo::test::HasPopup(desktop, viewer); }))
        << "the menu stays";
  };

  // The menu's first showing is a few pixels smaller than the later ones:
  // the pictures compared are all of later showings.
  ASSERT_FALSE(menuShot("lock_zoom_first", nullptr).isNull()) << "no menu";
  QRect rect;
  const QImage unlocked = menuShot("lock_zoom_off", &rect);
  ASSERT_FALSE(unlocked.isNull()) << "no menu";

  chooseLock();
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Zoom lock on; menu check 1", 1, 5s))
      << desktop.SaveShot("lock_zoom_choose");
  const QImage locked = menuShot("lock_zoom_on", nullptr);
  ASSERT_EQ(locked.size(), unlocked.size());
  // The mark is the only change, and it lies on the third row, near the top.
  int changed = 0, lowest = 0;
  for (int y = 0; y < locked.height(); ++y)
    for (int x = 0; x < locked.width(); ++x)
      if (locked.pixel(x, y) != unlocked.pixel(x, y)) {
        ++changed;
        lowest = std::max(lowest, y);
      }
  EXPECT_GT(changed, 10) << "no check mark drawn";
  EXPECT_LT(lowest, rect.height() / 4) << "change beyond the lock's row";

  chooseLock();
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Zoom lock off; menu check 0", 1, 5s));
  EXPECT_EQ(menuShot("lock_zoom_off_again", nullptr), unlocked) << "the mark did not go";
}

}  // namespace
