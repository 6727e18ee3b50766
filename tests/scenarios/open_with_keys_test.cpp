// Open with, the dialogs' keys, the default-viewer tick and the launcher's
// bare path, as a user meets them: the real viewer under a window manager,
// driven by keys and clicks, with a desktop in the sandbox whose one picture
// program records what it was started on.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace lumo::test;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path WritePicture(const fs::path& folder, const std::string& name, QColor colour) {
  QImage image(240, 180, QImage::Format_RGB32);
  image.fill(colour);
  const fs::path path = folder / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()))) << path;
  return path;
}

class OpenWithKeys : public OpenWithScenario {
 protected:
  pid_t StartViewer(const std::vector<std::string>& args) {
    const pid_t pid = desktop_.StartProgram("Imagebox", args, {{"XDG_DATA_DIRS", SystemDataFolder().string()}});
    EXPECT_GT(pid, 0);
    return pid;
  }

  // The viewer's windows the manager knows, dialogs included.
  std::vector<WindowInfo> Managed(pid_t pid) const {
    std::vector<WindowInfo> shown;
    for (const WindowInfo& window : desktop_.Windows(pid))
      if (!window.popup && !window.hidden) shown.push_back(window);
    return shown;
  }
  // Waits for the viewer's dialog beside `main` to take the keyboard:
  // typing before that would reach the main window.
  bool WaitForDialogFocus(pid_t pid, const WindowInfo& main) {
    return DesktopSession::WaitUntil([&] {
      for (const WindowInfo& window : Managed(pid))
        if (window.id != main.id && desktop_.FocusedWindow() == window.id) return true;
      return false;
    });
  }
  void ClickInside(const WindowInfo& window) {
    desktop_.Click(window.x + window.width / 2, window.y + window.height / 2);
  }
};

// The list is kept per extension, but the program gets the picture on the
// screen: after Right, and after a delete.
TEST_F(OpenWithKeys, OpenWithGetsThePictureOnScreen) {
  const fs::path log = pictures_.path() / "recorded";
  const fs::path script = EnvFolder("HOME") / "record-args";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << ".part'\nmv '"
                        << log.string() << ".part' '" << log.string() << "'\n";
  ::chmod(script.c_str(), 0755);
  WriteDesktopEntry("lumo-recorder.desktop", "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                                          script.string() + " %f\nMimeType=image/jpeg;\n");
  WriteMimeChoices("[Default Applications]\nimage/jpeg=lumo-recorder.desktop;\n"
               "[Added Associations]\nimage/jpeg=lumo-recorder.desktop;\n");
  const fs::path folder = pictures_.path() / "shots";
  fs::create_directories(folder);
  const fs::path a = WritePicture(folder, "a.jpg", QColor(200, 40, 40));
  const fs::path b = WritePicture(folder, "b.jpg", QColor(40, 40, 200));
  const fs::path c = WritePicture(folder, "c.jpg", QColor(40, 200, 40));

  const pid_t viewer = StartViewer({"--FastOpen=" + a.string()});
  const auto window = desktop_.WaitForWindow(viewer, "a.jpg");
  ASSERT_TRUE(window);
  ClickInside(*window);
  desktop_.Key("Right");
  ASSERT_TRUE(desktop_.WaitForWindow(viewer, "b.jpg")) << "Right did not step";

  OpenWithFirstProgram(desktop_, viewer, *window, "open_with_submenu");
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(log); }, 10s))
      << desktop_.SaveShot("open_with_nothing_started");
  EXPECT_EQ(ReadText(log), b.string() + "\n") << "the picture on screen after Right";

  fs::remove(log);
  desktop_.Key("Delete");
  ASSERT_TRUE(desktop_.WaitForWindow(viewer, "c.jpg")) << desktop_.SaveShot("open_with_delete");
  EXPECT_FALSE(fs::exists(b));
  OpenWithFirstProgram(desktop_, viewer, *window, "open_with_submenu");
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(log); }, 10s));
  EXPECT_EQ(ReadText(log), c.string() + "\n") << "the picture on screen after the delete";
}

// Enter in the Open dialog opens the typed name beside the picture on
// screen; its release does not switch the window to full screen.
TEST_F(OpenWithKeys, EnterInTheOpenDialogOpensAndLeavesTheWindowAsItWas) {
  const fs::path a = WritePicture(pictures_.path(), "first.png", QColor(200, 40, 40));
  WritePicture(pictures_.path(), "second.png", QColor(40, 40, 200));
  const pid_t viewer = StartViewer({"--FastOpen=" + a.string()});
  const auto window = desktop_.WaitForWindow(viewer, "first.png");
  ASSERT_TRUE(window);
  ClickInside(*window);
  desktop_.Key("ctrl+o");
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return Managed(viewer).size() >= 2; }))
      << desktop_.SaveShot("open_dialog_missing");
  ASSERT_TRUE(WaitForDialogFocus(viewer, *window)) << desktop_.SaveShot("open_dialog_no_focus");
  desktop_.Type("second.png");
  desktop_.Key("Return");
  ASSERT_TRUE(desktop_.WaitForWindow(viewer, "second.png")) << desktop_.SaveShot("open_dialog_enter");
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return Managed(viewer).size() == 1; }));
  DesktopSession::Pause(700ms);
  const std::vector<WindowInfo> after = Managed(viewer);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].width, window->width) << "full screen after Enter";
  EXPECT_EQ(after[0].height, window->height) << desktop_.SaveShot("open_dialog_after_enter");
}

// Esc closes the information dialog, and only the dialog.
TEST_F(OpenWithKeys, EscClosesTheInformationDialog) {
  const fs::path a = WritePicture(pictures_.path(), "info.png", QColor(200, 40, 40));
  const pid_t viewer = StartViewer({"--FastOpen=" + a.string()});
  const auto window = desktop_.WaitForWindow(viewer, "info.png");
  ASSERT_TRUE(window);
  ClickInside(*window);
  desktop_.Key("ctrl+l");
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return Managed(viewer).size() == 2; }))
      << desktop_.SaveShot("info_dialog_missing");
  ASSERT_TRUE(WaitForDialogFocus(viewer, *window)) << desktop_.SaveShot("info_dialog_no_focus");
  desktop_.Key("Escape");
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return Managed(viewer).size() == 1; }, 5s))
      << desktop_.SaveShot("info_dialog_after_esc");
  DesktopSession::Pause(500ms);
  const std::vector<WindowInfo> after = Managed(viewer);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].width, window->width) << "the main window left its size";
}

// The tick is what the desktop reports: nothing on a fresh profile, the
// viewer once mimeapps.list names its entry.
TEST_F(OpenWithKeys, DefaultViewerTickFollowsTheDesktop) {
  const fs::path a = WritePicture(pictures_.path(), "tick.png", QColor(200, 40, 40));
  const pid_t viewer = StartViewer({"--FastOpen=" + a.string()});
  const auto window = desktop_.WaitForWindow(viewer, "tick.png");
  ASSERT_TRUE(window);
  // The menu button, fourth from the caption's right end.
  const int menuX = window->x + window->width - 105;
  const int menuY = window->y + 13;
  desktop_.Click(menuX, menuY);
  EXPECT_TRUE(DesktopSession::WaitForLog(viewer, "default picture program is another or none", 1, 10s))
      << desktop_.SaveShot("tick_fresh");
  desktop_.Key("Escape");
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return !HasPopup(desktop_, viewer); }));

  const fs::path program = fs::path(std::getenv("LUMO_BIN_DIR")) / "Imagebox";
  WriteDesktopEntry("LumoImagebox.desktop", "[Desktop Entry]\nType=Application\nName=Lumo\nExec=" + program.string() +
                                         " %f\nMimeType=image/png;\n");
  WriteMimeChoices("[Default Applications]\nimage/png=LumoImagebox.desktop;\n");
  // The desktop notices new entries through a file monitor.
  EXPECT_TRUE(DesktopSession::WaitUntil(
      [&] {
        desktop_.Click(menuX, menuY);
        const bool seen = DesktopSession::WaitForLog(viewer, "default picture program is this viewer", 1, 1s);
        desktop_.Key("Escape");
        EXPECT_TRUE(DesktopSession::WaitUntil([&] { return !HasPopup(desktop_, viewer); }));
        return seen;
      },
      15s))
      << desktop_.SaveShot("tick_named");
}

// A bare path, and a file:// address, as the only argument open the picture.
TEST_F(OpenWithKeys, ABarePathOrAFileAddressOpensThePicture) {
  const fs::path folder = pictures_.path() / "with space";
  fs::create_directories(folder);
  const fs::path bare = WritePicture(folder, "bare.png", QColor(200, 40, 40));
  pid_t viewer = StartViewer({bare.string()});
  EXPECT_TRUE(desktop_.WaitForWindow(viewer, "bare.png")) << desktop_.SaveShot("bare_path");
  desktop_.Kill(viewer);

  const fs::path named = WritePicture(folder, "50% off.png", QColor(40, 40, 200));
  std::string uri = "file://";
  for (const char c : named.string()) {
    if (c == ' ') uri += "%20";
    else if (c == '%') uri += "%25";
    else uri += c;
  }
  viewer = StartViewer({uri});
  EXPECT_TRUE(desktop_.WaitForWindow(viewer, "50% off.png")) << desktop_.SaveShot("file_address");
}

}  // namespace
