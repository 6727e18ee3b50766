#pragma once
// The steps of the "Open with" scenarios: a desktop in the sandbox whose
// programs and choices the scenario writes, and the picture's menu opened by
// a right click and chosen by keys, as a user does.

#include <sys/types.h>

#include <filesystem>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace lumo::test {

// The folder named by an environment variable of the sandbox.
std::filesystem::path EnvFolder(const char* name);

// The sandbox's system data folder for XDG_DATA_DIRS: the system's MIME
// database only (no system applications); the user's applications and
// choices live in XDG_DATA_HOME and XDG_CONFIG_HOME.
std::filesystem::path SystemDataFolder();

// A desktop entry `id` among the user's applications.
void WriteDesktopEntry(const std::string& id, const std::string& text);
// The user's mimeapps.list, written whole.
void WriteMimeChoices(const std::string& text);

// Whether one of the program's popups (a menu) is on screen.
bool HasPopup(const DesktopSession& desktop, pid_t pid);
// Waits until at least `count` of the program's popups are on screen (a
// menu and its open sub-menus): keys given then reach the menu shown last.
bool WaitForPopups(const DesktopSession& desktop, pid_t pid, size_t count,
                   std::chrono::milliseconds bound = std::chrono::seconds(10));
// Waits until the program's popup shows the same pixels twice in a row,
// 50 ms apart (it has painted); the popup's rectangle, none at the bound.
std::optional<WindowInfo> WaitForPaintedPopup(const DesktopSession& desktop, pid_t pid,
                                              std::chrono::milliseconds bound = std::chrono::seconds(10));

// The picture's menu by a right click, "Open with" (fourth from the bottom),
// and its first program (the desktop's default comes first). `shot` names a
// screenshot of the open submenu, none when empty; `while_open` runs while
// the submenu shows, before the program is chosen.
void OpenWithFirstProgram(DesktopSession& desktop, pid_t pid, const WindowInfo& window,
                          const std::string& shot = {},
                          const std::function<void()>& while_open = {});
// The picture's menu and its "Open with" submenu, opened and closed again
// unchosen: the viewer lists the programs as the menu opens.
void OpenAndCloseOpenWith(DesktopSession& desktop, pid_t pid, const WindowInfo& window);

// The scenarios' fixture: a desktop with a window manager, the user's
// settings past the first-use question, no choice of programs yet, and a
// folder for the pictures.
class OpenWithScenario : public ::testing::Test {
 protected:
  void SetUp() override;

  DesktopSession desktop_;
  ScopedTempDir pictures_;
};

}  // namespace lumo::test
