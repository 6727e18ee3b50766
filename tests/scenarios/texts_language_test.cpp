// The viewer's texts as a user meets them: switched to English through the
// application menu, crop mode's bar says "Cancel" and "Save as" (no Chinese
// left) and Qt's own dialogs (open, save as, print) speak the language
// chosen, before and after the switch; and a TIFF whose tags make libtiff
// warn prints nothing on the terminal, its warnings landing in the debug log.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/test_env.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// "... at <x> <y> <w> <h>..." of a hook's log line.
bool RectAfter(const std::string& line, const std::string& marker, ScreenRect* rect) {
  const auto at = line.find(marker);
  if (at == std::string::npos) return false;
  std::istringstream in(line.substr(at + marker.size()));
  return static_cast<bool>(in >> rect->x >> rect->y >> rect->width >> rect->height);
}

std::string Le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Entry(unsigned tag, unsigned type, std::uint32_t value) {
  return Le16(tag) + Le16(type) + Le32(1) + (type == 3 ? Le16(value) + Le16(0) : Le32(value));
}

// A whole 64 x 48 grey TIFF carrying a private tag (65000) libtiff does not
// know, which makes it warn on every read.
std::string TiffWithUnknownTag() {
  constexpr unsigned kShort = 3, kLong = 4;
  constexpr int kEntries = 10;
  const std::uint32_t data = 8 + 2 + kEntries * 12 + 4;
  std::string tiff = "II" + Le16(42) + Le32(8) + Le16(kEntries);
  tiff += Entry(256, kShort, 64) + Entry(257, kShort, 48) + Entry(258, kShort, 8) +
          Entry(259, kShort, 1) + Entry(262, kShort, 1) + Entry(273, kLong, data) +
          Entry(277, kShort, 1) + Entry(278, kShort, 48) + Entry(279, kLong, 64 * 48) +
          Entry(65000, kShort, 7);
  tiff += Le32(0);
  tiff += std::string(64 * 48, '\x90');
  return tiff;
}

class TextsScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    // Chinese, the suite's first language, and no first-use question.
    DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nSelectLangType=Chinese\n");
  }

  // The viewer on a new 400 x 300 picture of one colour, with the hook
  // saying where the menu button is (every action is real input) and the
  // test hook `hook` on; its window, none when it did not show.
  std::optional<WindowInfo> StartOnPicture(const std::string& name, QColor colour,
                                           const char* hook, pid_t* viewer) {
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(colour);
    const fs::path path = dir_.path() / name;
    EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
    *viewer = desktop_.StartProgram(
        "Imagebox", {"--FastOpen=" + path.string()},
        {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Hover:btn_menu"}, {hook, "1"}});
    if (*viewer <= 0) return std::nullopt;
    return desktop_.WaitForWindow(*viewer, name);
  }

  // The open dialog's type list keeps a usable width, though its first
  // entry names every pattern the viewer opens: opened, the list stays well
  // inside the screen, and the entry's whole text is its tip.
  void CheckTypeListWidth(pid_t viewer, size_t count) {
    ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Test hook: type list ", count));
    const std::string line = DesktopSession::LogLines(viewer, "Test hook: type list ")[count - 1];
    for (const char* pattern : {"(*.", "*.png", "*.webp", "*.tif"})
      EXPECT_NE(line.find(pattern), std::string::npos) << pattern << " not in " << line;
    EXPECT_EQ(line.back(), ')') << "the tip is cut: " << line;
    int x = 0, y = 0;
    const std::string at = "type list at ";
    ASSERT_EQ(std::sscanf(line.c_str() + line.find(at) + at.size(), "%d,%d", &x, &y), 2) << line;
    std::optional<WindowInfo> dialog;
    ASSERT_TRUE(DesktopSession::WaitUntil([&] {
      for (const WindowInfo& window : desktop_.Windows(viewer))
        if (!window.popup && window.title.find(".png") == std::string::npos) dialog = window;
      return dialog.has_value();
    })) << "no dialog window";
    EXPECT_LT(dialog->width, options_.width * 3 / 4);
    const size_t popups = CountPopups(viewer);
    ASSERT_TRUE(desktop_.Click(dialog->x + x, dialog->y + y));
    int widest = 0;
    EXPECT_TRUE(DesktopSession::WaitUntil([&] {
      widest = 0;
      for (const WindowInfo& window : desktop_.Windows(viewer))
        if (window.popup && !window.hidden) widest = std::max(widest, window.width);
      return CountPopups(viewer) > popups && widest > 0;
    })) << "the type list did not open " << desktop_.SaveShot("texts_language_type_list_closed");
    EXPECT_LT(widest, options_.width * 3 / 4) << desktop_.SaveShot("texts_language_wide_type_list");
    // Closes the list; the dialog's own Escape follows.
    ASSERT_TRUE(desktop_.Key("Escape"));
    DesktopSession::WaitUntil([&] { return CountPopups(viewer) <= popups; });
  }
  size_t CountPopups(pid_t viewer) const {
    size_t count = 0;
    for (const WindowInfo& window : desktop_.Windows(viewer)) count += window.popup && !window.hidden;
    return count;
  }

  // The menu button, then the language item (the fifth), its sub-menu,
  // English.
  void SwitchToEnglish(pid_t viewer) {
    ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Test hook: hovering btn_menu at"));
    ScreenRect button;
    ASSERT_TRUE(RectAfter(DesktopSession::LogLines(viewer, "hovering btn_menu at").back(),
                          "hovering btn_menu at ", &button));
    desktop_.Click(button.x + button.width / 2, button.y + button.height / 2);
    ASSERT_TRUE(lumo::test::WaitForPopups(desktop_, viewer, 1))
        << desktop_.SaveShot("texts_language_no_menu");
    // Keys reach the menu shown last; Right opens the languages.
    for (const char* key : {"Down", "Down", "Down", "Down", "Down", "Right", "Down", "Return"}) {
      ASSERT_TRUE(desktop_.Key(key));
      if (std::string(key) == "Right") {
        ASSERT_TRUE(lumo::test::WaitForPopups(desktop_, viewer, 2))
            << desktop_.SaveShot("texts_language_no_languages");
      }
    }
    ASSERT_TRUE(DesktopSession::WaitUntil([] {
      return ReadAll(DesktopSession::UserIni()).find("SelectLangType=English") != std::string::npos;
    })) << ReadAll(DesktopSession::UserIni()) << desktop_.SaveShot("texts_language_menu");
  }

  DesktopOptions options_;
  DesktopSession desktop_;
  lumo::test::ScopedTempDir dir_;
};

TEST_F(TextsScenario, TheCropBarSpeaksEnglishAfterTheMenuSwitch) {
  pid_t viewer = -1;
  const auto window =
      StartOnPicture("meadow.png", QColor(40, 110, 60), "LUMO_LOG_BAR_TEXTS", &viewer);
  ASSERT_TRUE(window);
  SwitchToEnglish(viewer);

  // The picture's menu, from its bottom up to "Crop": settings, information,
  // show in folder, open with, wallpaper, crop. The language menus are gone
  // first, so the popup waited for is the new one: on a busy machine they
  // are still unmapping when the next click comes.
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return CountPopups(viewer) == 0; }))
      << desktop_.SaveShot("texts_language_menu_stays");
  const int cx = window->x + window->width / 2;
  const int cy = window->y + window->height / 2;
  desktop_.Click(cx, cy, 3);
  ASSERT_TRUE(lumo::test::WaitForPopups(desktop_, viewer, 1))
      << desktop_.SaveShot("texts_language_no_picture_menu");
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(desktop_.Key("Up"));
  ASSERT_TRUE(desktop_.Key("Return"));
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Test hook: crop bar at"))
      << desktop_.SaveShot("texts_language_crop");
  const std::string line = DesktopSession::LogLines(viewer, "Test hook: crop bar at").back();
  EXPECT_NE(line.find("; texts Cancel|Save as"), std::string::npos) << line;

  // The bar is on the screen where it says, its captions drawn in white.
  ScreenRect bar;
  ASSERT_TRUE(RectAfter(line, "crop bar at ", &bar)) << line;
  EXPECT_EQ(bar.width, 140);
  EXPECT_EQ(bar.height, 26);
  // The line is logged as the bar is shown; its paint may come a moment later.
  QImage screen;
  auto whitePixels = [&] {
    screen = desktop_.Grab();
    int white = 0;
    for (int y = bar.y; y < bar.y + bar.height; ++y)
      for (int x = bar.x; x < bar.x + bar.width; ++x) {
        const QColor c = screen.pixelColor(x, y);
        white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
      }
    return white;
  };
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return whitePixels() > 20; }))
      << "no caption drawn on the bar " << desktop_.SaveShot("texts_language_crop_bar");

  // "Cancel" ends crop mode: the picture's own pixels come back there.
  desktop_.Click(bar.x + 33, bar.y + 11);
  EXPECT_TRUE(DesktopSession::WaitUntil([&] {
    const QImage now = desktop_.Grab();
    return now.pixelColor(bar.x + 70, bar.y + 13) != screen.pixelColor(bar.x + 70, bar.y + 13);
  })) << desktop_.SaveShot("texts_language_cancelled");
  desktop_.Kill(viewer);
}

// Qt's own dialogs, as the shortcuts open them: in Chinese from the start,
// in English after the switch through the menu, with no restart.
TEST_F(TextsScenario, QtsOwnDialogsSpeakTheChosenLanguage) {
  pid_t viewer = -1;
  const auto window =
      StartOnPicture("dusk.png", QColor(120, 60, 160), "LUMO_LOG_DIALOG_TEXTS", &viewer);
  ASSERT_TRUE(window);
  const struct {
    const char* keys;
    const char* dialog;
  } dialogs[] = {{"ctrl+o", "QFileDialog"}, {"ctrl+s", "QFileDialog"}, {"ctrl+p", "QPrintDialog"}};
  size_t shown = 0;
  size_t fileDialogs = 0;
  // The language's word on the dialogs' cancel button, and the other's.
  auto check = [&](const std::string& cancel, const std::string& other) {
    for (const auto& dialog : dialogs) {
      SCOPED_TRACE(std::string(dialog.keys) + " " + cancel);
      const size_t windows = desktop_.Windows(viewer).size();
      desktop_.Click(window->x + window->width / 2, window->y + window->height / 2);
      // The shortcut goes to the focused window: on a busy machine the focus
      // comes back from the dialog just closed later than the next key.
      ASSERT_TRUE(desktop_.WaitForFocus(window->id)) << desktop_.SaveShot("texts_language_no_focus");
      ASSERT_TRUE(desktop_.Key(dialog.keys));
      ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Test hook: dialog ", ++shown))
          << desktop_.SaveShot("texts_language_no_dialog");
      const std::string line = DesktopSession::LogLines(viewer, "Test hook: dialog ").back();
      EXPECT_NE(line.find(dialog.dialog), std::string::npos) << line;
      EXPECT_NE(line.find(cancel), std::string::npos) << line;
      EXPECT_EQ(line.find(other), std::string::npos) << line;
      ASSERT_TRUE(
          DesktopSession::WaitUntil([&] { return desktop_.Windows(viewer).size() > windows; }));
      // The open and the save dialog each have a type list; the open
      // dialog's is checked here.
      if (std::string(dialog.dialog) == "QFileDialog") ++fileDialogs;
      if (std::string(dialog.keys) == "ctrl+o") CheckTypeListWidth(viewer, fileDialogs);
      ASSERT_TRUE(desktop_.Key("Escape"));
      ASSERT_TRUE(
          DesktopSession::WaitUntil([&] { return desktop_.Windows(viewer).size() == windows; }))
          << desktop_.SaveShot("texts_language_dialog_stays");
    }
  };
  check("取消", "Cancel");
  SwitchToEnglish(viewer);
  check("Cancel", "取消");
  desktop_.Kill(viewer);
}

TEST_F(TextsScenario, ATiffsWarningsGoToTheLogNotTheTerminal) {
  const fs::path tiff = dir_.WriteFile("tagged.tif", TiffWithUnknownTag());
  const fs::path output = dir_.path() / "viewer-output.txt";
  const pid_t viewer = desktop_.StartProgram(
      "Imagebox", {"--FastOpen=" + tiff.string()},
      {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Right"}}, output);
  ASSERT_GT(viewer, 0);
  ASSERT_TRUE(desktop_.WaitForWindow(viewer, "tagged.tif"));
  // Shown, then stepped (the folder wraps to the same picture): read twice.
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "Test hook: showing", 2));
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer, "65000"))
      << "libtiff's warning is not in " << DesktopSession::LogFile();
  EXPECT_FALSE(DesktopSession::LogLines(viewer, "libtiff warning").empty());
  desktop_.Kill(viewer);
  EXPECT_EQ(ReadAll(output), "") << "the viewer wrote to its terminal";
}

}  // namespace
