/*
 * Helpers for the "Open with" scenarios: they place the user's programs and MIME choices in
 * folders named by the sandbox's environment variables, and they drive a DesktopSession with
 * clicks and keys. Popups are found among desktop.Windows(pid), and every wait polls through
 * DesktopSession::WaitUntil. The fixture's SetUp has to run first, since it starts the desktop and
 * removes earlier choices.
 */
#include "tests/support/open_with_desktop.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <QImage>

namespace lumo::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An unset variable gives an empty path, so the folders built from it would be relative to the
// working directory.
fs::path EnvFolder(const char* name) {
  const char* value = std::getenv(name);
  return fs::path(value ? value : "");
}

fs::path SystemDataFolder() {
  const fs::path folder = EnvFolder("HOME") / "system-data";
  fs::create_directories(folder);
  // Links only the system's MIME database; the existence check makes repeat calls harmless.
  if (!fs::exists(folder / "mime")) fs::create_directory_symlink("/usr/share/mime", folder / "mime");
  return folder;
}

void WriteDesktopEntry(const std::string& id, const std::string& text) {
  const fs::path folder = EnvFolder("XDG_DATA_HOME") / "applications";
  fs::create_directories(folder);
  std::ofstream(folder / id) << text;
}

void WriteMimeChoices(const std::string& text) {
  fs::create_directories(EnvFolder("XDG_CONFIG_HOME"));
  std::ofstream(EnvFolder("XDG_CONFIG_HOME") / "mimeapps.list") << text;
}

bool HasPopup(const DesktopSession& desktop, pid_t pid) {
  for (const WindowInfo& window : desktop.Windows(pid))
    if (window.popup) return true;
  return false;
}

bool WaitForPopups(const DesktopSession& desktop, pid_t pid, size_t count,
                   std::chrono::milliseconds bound) {
  return DesktopSession::WaitUntil(
      [&] {
        size_t shown = 0;
        // Hidden popups do not count; each visible one adds 1.
        for (const WindowInfo& window : desktop.Windows(pid)) shown += window.popup && !window.hidden;
        return shown >= count;
      },
      bound);
}

std::optional<WindowInfo> WaitForPaintedPopup(const DesktopSession& desktop, pid_t pid,
                                              std::chrono::milliseconds bound) {
  std::optional<WindowInfo> popup;
  QImage last;
  const bool painted = DesktopSession::WaitUntil(
      [&] {
        // The popup is searched again on every try, and the last visible one found is kept.
        popup.reset();
        for (const WindowInfo& window : desktop.Windows(pid))
          if (window.popup && !window.hidden) popup = window;
        if (!popup) return false;
        const QImage now = desktop.Grab().copy(popup->x, popup->y, popup->width, popup->height);
        // Unpainted, it is one colour (the window's background).
        bool drawn = false;
        // The image counts as drawn once any pixel differs from the top-left one.
        for (int y = 0; y < now.height() && !drawn; ++y)
          for (int x = 0; x < now.width() && !drawn; ++x) drawn = now.pixel(x, y) != now.pixel(0, 0);
        // The first try always fails because last starts empty; a pass succeeds only when a drawn
        // image equals the previous grab.
        const bool same = drawn && !last.isNull() && now == last;
        last = now;
        if (!same) DesktopSession::Pause(std::chrono::milliseconds(50));
        return same;
      },
      bound);
  return painted ? popup : std::nullopt;
}

namespace {

void OpenTheOpenWithSubmenu(DesktopSession& desktop, pid_t pid, const WindowInfo& window) {
  // Button 3 is a right click at the window's centre.
  desktop.Click(window.x + window.width / 2, window.y + window.height / 2, 3);
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return HasPopup(desktop, pid); })) << "no menu";
  // Four Up presses reach "Open with", the fourth item from the bottom, and Right opens its
  // submenu.
  for (int i = 0; i < 4; ++i) desktop.Key("Up");
  desktop.Key("Right");
  // Two popups means the menu and its submenu are both shown.
  ASSERT_TRUE(WaitForPopups(desktop, pid, 2)) << "no Open with sub-menu";
}

}  // namespace

void OpenWithFirstProgram(DesktopSession& desktop, pid_t pid, const WindowInfo& window,
                          const std::string& shot, const std::function<void()>& while_open) {
  OpenTheOpenWithSubmenu(desktop, pid, window);
  if (!shot.empty()) desktop.SaveShot(shot);
  if (while_open) while_open();
  desktop.Key("Return");
}

void OpenAndCloseOpenWith(DesktopSession& desktop, pid_t pid, const WindowInfo& window) {
  OpenTheOpenWithSubmenu(desktop, pid, window);
  // The first Escape closes the submenu and the second closes the menu.
  desktop.Key("Escape");
  desktop.Key("Escape");
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return !HasPopup(desktop, pid); })) << "menu stays";
}

void OpenWithScenario::SetUp() {
  DesktopOptions options;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  std::string error;
  ASSERT_TRUE(desktop_.Start(options, &error)) << error;
  DesktopSession::WriteUserIni();
  // Removes choices left behind by an earlier test.
  fs::remove(EnvFolder("XDG_CONFIG_HOME") / "mimeapps.list");
}

}  // namespace lumo::test
