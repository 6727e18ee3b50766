#pragma once
// A desktop as users have it, for scenarios that drive the real programs:
// a private X server, a window manager on it (openbox) unless asked not to,
// the programs of the build started on it, input through xdotool (XTest),
// and checks on the screen's pixels, the windows the manager knows and the
// clipboard. Everything started here ends with the session.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>

#include "tests/support/crash_watch.h"
#include "tests/support/xvfb_server.h"

namespace lumo::test {

struct DesktopOptions {
  int width = 1280;
  int height = 1024;
  bool window_manager = true;  // openbox
  // QT_SCALE_FACTOR for the programs started here; 0 leaves it unset.
  double scale_factor = 0;
  // Xft.dpi put into the server's resources before any program starts; 0
  // leaves it unset.
  int xft_dpi = 0;
  // A private D-Bus session bus (DBUS_SESSION_BUS_ADDRESS for the programs).
  bool session_bus = false;
};

struct WindowInfo {
  unsigned long id = 0;  // the client window (not the manager's frame)
  pid_t pid = 0;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;  // client area in root coordinates
  bool maximized = false;                   // _NET_WM_STATE has both MAXIMIZED atoms
  bool hidden = false;                      // _NET_WM_STATE_HIDDEN (minimised)
  bool fullscreen = false;
  bool above = false;  // _NET_WM_STATE_ABOVE: kept above ordinary windows
  bool popup = false;  // override-redirect (menus, tips): not the manager's
};

class DesktopSession {
 public:
  DesktopSession() = default;
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Starts the server (and the window manager, which is waited for until it
  // has taken the screen), then points DISPLAY, QT_QPA_PLATFORM=xcb and the
  // scale variables of this process at it, so children inherit them. False
  // with the reason when a piece could not start (callers GTEST_SKIP only
  // when a needed program is not installed; see Missing()).
  bool Start(const DesktopOptions& options, std::string* error);
  // Ends everything started here. A program of the session that crashed
  // meanwhile (ended by a fault signal, or left a crash report beside the
  // programs or in the sandbox) fails the test, unless the test expects
  // crashes (ExpectCrashes); its report is moved under
  // build/artifacts/crash_reports, where no later test takes it.
  void Stop();
  // The test makes a program crash on purpose: Stop does not fail it.
  void ExpectCrashes() { crashes_expected_ = true; }

  // The first of Xvfb, openbox (when asked for), xdotool, xclip and
  // dbus-daemon (when asked for) that is not on PATH; empty when all are.
  // In CI a missing one also fails the case (tests/support/test_skip.h).
  static std::string Missing(const DesktopOptions& options);

  const std::string& display() const { return xvfb_.display(); }
  bool has_window_manager() const { return wm_pid_ > 0; }

  // ---- Programs of the build (LUMO_BIN_DIR) ----
  // Starts `program` from the program folder (e.g. "Imagebox") with `args`
  // and extra environment entries (an empty value unsets the variable); -1
  // when it could not be started. Its standard output and error go to
  // `output_file` when one is given. The machine-wide settings folder
  // (LUMO_MACHINE_CONFIG_DIR) lies in the test's sandbox. It is killed when
  // the session stops if it is still running.
  pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {},
                     const std::filesystem::path& output_file = {});
  // Whether a program started here has not ended yet (it is not reaped).
  bool IsRunning(pid_t pid) const;
  // Waits for the program to end by itself; its exit code, -1 on a signal or
  // the bound. A program still running at the bound is killed: to ask
  // whether it still runs, use IsRunning.
  int WaitExit(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(60));
  // Ends a program the scenario no longer needs (SIGTERM, then SIGKILL).
  void Kill(pid_t pid);

  // The user's settings file of the suite (in the sandbox's XDG_CONFIG_HOME),
  // written whole: by default only what keeps the first-use question away.
  static std::filesystem::path UserIni();
  static void WriteUserIni(const std::string& ini_text = "[AppConfig]\nIsFirstUse=0\n");

  // The shared log beside the programs (debug.log in the program folder).
  static std::filesystem::path LogFile();
  // Lines of the log written by `pid` that contain `text`.
  static std::vector<std::string> LogLines(pid_t pid, const std::string& text);
  // Waits until `pid` logged `text` at least `count` times.
  static bool WaitForLog(pid_t pid, const std::string& text, size_t count = 1,
                         std::chrono::milliseconds bound = std::chrono::seconds(60));

  // ---- Windows ----
  // Top-level windows of `pid`: the manager's clients (minimised ones too,
  // marked hidden), then its mapped override-redirect popups; without a
  // manager the mapped children of the root.
  std::vector<WindowInfo> Windows(pid_t pid) const;
  // Waits for a visible window of `pid` whose title contains `title_part`
  // (any title when empty).
  std::optional<WindowInfo> WaitForWindow(pid_t pid, const std::string& title_part = {},
                                          std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
  // Waits until no visible window of `pid` has a title containing `title_part`.
  bool WaitForNoWindow(pid_t pid, const std::string& title_part,
                       std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
  // The window with the input focus (0 when none).
  unsigned long FocusedWindow() const;
  // Waits until `window` has the input focus. The window manager's keys
  // (Alt+F4) go to the focused window, and on a loaded machine the focus
  // can follow a click later than the next key.
  bool WaitForFocus(unsigned long window,
                    std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
  // Alt+F4 as a user gives it, to the focused window. True once the window
  // `window` of `pid` is gone; `presses` gets how many presses it took.
  // A press that changed nothing is told on stderr and given again, up to
  // three: a change of the keyboard map (xdotool binding a spare key to
  // type a character the map lacks) makes openbox reload its keyboard and
  // grab its bindings again, and a press in that time never reaches its
  // Close. Start() takes the one such change every session has (the first
  // XTest key) out of the scenarios' way.
  bool CloseWithAltF4(pid_t pid, unsigned long window, int* presses = nullptr);
  // Whether some client holds an active grab of the keyboard or the pointer
  // (a menu, a drag, the manager moving a window); probed by grabbing both.
  bool InputGrabbed() const;
  // Waits until `predicate` holds, polling every 20 ms.
  template <typename Predicate>
  static bool WaitUntil(Predicate predicate,
                        std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!predicate()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Pause(std::chrono::milliseconds(20));
    }
    return true;
  }
  static void Pause(std::chrono::milliseconds duration);

  // ---- Input, as a user gives it (xdotool, through XTest) ----
  // Key names as xdotool takes them: "Return", "Escape", "ctrl+c", "Right".
  bool Key(const std::string& keys) const;
  bool KeyDown(const std::string& key) const;
  bool KeyUp(const std::string& key) const;
  bool Type(const std::string& text) const;
  bool MoveTo(int x, int y) const;
  bool Click(int x, int y, int button = 1) const;
  bool DoubleClick(int x, int y) const;
  bool ButtonDown(int button = 1) const;
  bool ButtonUp(int button = 1) const;
  // Presses at the start, moves in `steps` steps, releases at the end.
  bool Drag(int x0, int y0, int x1, int y1, int steps = 10) const;
  // Any xdotool command line (without "xdotool"); its standard output.
  std::optional<std::string> Xdotool(const std::vector<std::string>& args) const;

  // ---- Screen and clipboard ----
  // The root window's pixels now (RGB32).
  QImage Grab() const;
  // How many pixels of `screen` inside the window's area are exactly `colour`.
  static int CountColour(const QImage& screen, const WindowInfo& window, QColor colour);
  // Saves a picture of the screen under build/artifacts/screenshots/<name>.png
  // (for the reader of a failed run); returns the path.
  std::filesystem::path SaveShot(const std::string& name) const;
  // The clipboard's targets, and its picture (null when it holds none).
  std::vector<std::string> ClipboardTargets() const;
  QImage ClipboardImage() const;
  std::string ClipboardText() const;

 private:
  // Ends a program of the session (SIGTERM, then SIGKILL), telling the
  // crash watch how it ended.
  void EndNoting(pid_t pid);

  XvfbServer xvfb_;
  pid_t wm_pid_ = -1;
  pid_t bus_pid_ = -1;
  std::vector<pid_t> programs_;
  CrashWatch crash_watch_;
  bool crashes_expected_ = false;
  void* connection_ = nullptr;  // xcb_connection_t*
  unsigned long root_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// Runs a program to its end with the session's environment; its standard
// output, or nothing when it could not start, ended by a signal or passed
// the bound. `exit_code` gets its exit code when given.
std::optional<std::string> RunCapture(const std::vector<std::string>& args,
                                      int* exit_code = nullptr,
                                      std::chrono::milliseconds bound = std::chrono::seconds(20));

}  // namespace lumo::test
