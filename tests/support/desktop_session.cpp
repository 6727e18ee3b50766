/*
 * Runs a desktop for scenario tests: a virtual X server, optionally a session bus and openbox, and
 * the programs under test. These are driven through xdotool and xclip and watched through one xcb
 * connection. Start brings the parts up in order and hands the display to a CrashWatch.
 * StartProgram spawns programs from LUMO_BIN_DIR and registers them with the watch. Stop ends the
 * programs first and collects their crashes, then ends the manager, the bus and the server and
 * restores the environment variables Start changed. Programs' lines are read from the shared
 * debug.log, counted only from where it ended when this test process first looked.
 */
#include "tests/support/desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

// ChildEnvironment copies this process's environment, including the variables Start set, into each
// child.
extern char** environ;

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

fs::path ProgramFolder() {
  const char* folder = std::getenv("LUMO_BIN_DIR");
  // Empty when LUMO_BIN_DIR is unset. That leaves a bare program name, which posix_spawnp then
  // looks up on PATH.
  return folder ? fs::path(folder) : fs::path();
}

// The environment of a child: ours with `overrides` applied (an empty value
// removes the variable).
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    // An override replaces the variable whose name matches exactly up to '='. For example,
    // {"DISPLAY", ""} drops DISPLAY, and {"LUMO_X", "1"} appends LUMO_X=1 at the end.
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) result.push_back(text);
  }
  for (const auto& [key, value] : overrides)
    if (!value.empty()) result.push_back(key + "=" + value);
  return result;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdout_fd, int stderr_fd) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdin is always /dev/null, so a program never waits on the test's terminal. A
  // negative fd leaves that stream as the test's own.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  // The file actions are destroyed whether or not the spawn succeeded.
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// How a program that already ended did (its wait status), without reaping
// it; nothing while it runs.
std::optional<int> EndedStatus(pid_t pid) {
  siginfo_t info{};
  if (pid <= 0 || waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid) {
    return std::nullopt;
  }
  // Rebuilds a wait status in the classic encoding, so WIFEXITED, WIFSIGNALED and CrashStatus can
  // read it. Exit code 3 becomes 3 << 8 = 768, a kill by signal 11 stays 11, and a core dump adds
  // the 0x80 flag, giving 139.
  if (info.si_code == CLD_EXITED) return W_EXITCODE(info.si_status, 0);
  return info.si_code == CLD_DUMPED ? (info.si_status | 0x80) : info.si_status;
}

void EndProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A process that ignores SIGTERM for 3 s is killed and reaped inside WaitProcess itself.
  if (WaitProcess(pid, std::chrono::seconds(3)) == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, WNOHANG);
  }
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(reply);
  return atom;
}

// A property's raw value (empty when the window has none).
std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, type, 0, 1 << 20), nullptr);
  std::string value;
  if (reply) {
    const int length = xcb_get_property_value_length(reply);
    if (length > 0)
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)), length);
  }
  free(reply);
  return value;
}

std::vector<uint32_t> Cardinals(const std::string& raw) {
  // Host-order 32-bit values from raw bytes. Bytes short of a whole value are dropped, so 10 bytes
  // give 2 values.
  std::vector<uint32_t> values(raw.size() / 4);
  if (!values.empty()) std::memcpy(values.data(), raw.data(), values.size() * 4);
  return values;
}

bool Contains(const std::vector<uint32_t>& values, uint32_t wanted) {
  for (uint32_t value : values)
    if (value == wanted) return true;
  return false;
}

}  // namespace

std::optional<std::string> RunCapture(const std::vector<std::string>& args, int* exit_code,
                                      std::chrono::milliseconds bound) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // stdout goes into the pipe and stderr to /dev/null. The write end is closed here, so the read
  // sees EOF once the child, and anything it left holding the pipe, has closed its copy.
  const pid_t pid = Spawn(args, ChildEnvironment({}), fds[1], null_fd);
  close(fds[1]);
  if (null_fd >= 0) close(null_fd);
  if (pid < 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    // Stops on the deadline, on EOF or on a read error; output read so far is kept.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[65536];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, got);
  }
  close(fds[0]);
  const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Gives the child at least 100 ms after a late EOF, so it can end and be reaped rather than
  // being killed at once.
  const int code = WaitProcess(pid, std::max(rest, std::chrono::milliseconds(100)));
  if (exit_code) *exit_code = code;
  // A timeout or an end by a signal yields no output. A nonzero exit still returns what was
  // printed, with the code in *exit_code.
  if (code == -1) return std::nullopt;
  return output;
}

DesktopSession::~DesktopSession() { Stop(); }

std::string DesktopSession::Missing(const DesktopOptions& options) {
  // Xvfb, xdotool and xclip are always needed; the first program ToolMissing reports is returned.
  std::vector<std::string> needed = {"Xvfb", "xdotool", "xclip"};
  if (options.window_manager) needed.push_back("openbox");
  if (options.session_bus) needed.push_back("dbus-daemon");
  // In CI the installer provides them all: a missing one fails the case.
  for (const std::string& program : needed)
    if (ToolMissing(program)) return program;
  return {};
}

namespace {

// Where the shared debug.log ended when this test program first looked:
// lines of earlier runs whose pid happens to be reused must not count.
std::streamoff LogStart() {
  // Worked out once per test process; a log that does not exist yet starts at 0.
  static const std::streamoff start = [] {
    std::error_code error;
    const auto size = fs::file_size(DesktopSession::LogFile(), error);
    return error ? std::streamoff{0} : static_cast<std::streamoff>(size);
  }();
  return start;
}

// Where the programs' crash reports go: beside the programs, else in the
// user's data folder (here the sandbox's).
std::vector<fs::path> CrashReportFolders() {
  std::vector<fs::path> folders = {ProgramFolder() / "dump"};
  // Only absolute values count; a relative XDG_DATA_HOME falls back to HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    folders.push_back(fs::path(data) / "LumoImagebox" / "dump");
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    folders.push_back(fs::path(home) / ".local/share/LumoImagebox/dump");
  }
  return folders;
}

}  // namespace

bool DesktopSession::Start(const DesktopOptions& options, std::string* error) {
  const std::string missing = Missing(options);
  if (!missing.empty()) {
    *error = missing + " is not installed";
    return false;
  }
  // Fixes the log's start before any program of this session can write to it.
  LogStart();
  // Keep what this process had, so a later test starts from the same place.
  for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                           "DBUS_SESSION_BUS_ADDRESS", "QT_ENABLE_HIGHDPI_SCALING"}) {
    const char* value = std::getenv(name);
    // Unset variables are kept as nullopt, so Stop unsets them again rather than setting them
    // empty.
    saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  if (!xvfb_.Start(options.width, options.height, error)) return false;
  xcb_connection_t* c = xcb_connect(display().c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    *error = "cannot connect to " + display();
    return false;
  }
  connection_ = c;
  // The first screen's root, where properties are read and set, the pointer is queried and
  // screenshots are taken.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  if (options.xft_dpi > 0) {
    const std::string resources = "Xft.dpi:\t" + std::to_string(options.xft_dpi) + "\n";
    // Xft.dpi in the root's RESOURCE_MANAGER string is the X resource that Xft clients read for
    // their font DPI.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root_, XCB_ATOM_RESOURCE_MANAGER,
                        XCB_ATOM_STRING, 8, resources.size(), resources.data());
    xcb_flush(c);
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  if (options.scale_factor > 0) {
    setenv("QT_SCALE_FACTOR", std::to_string(options.scale_factor).c_str(), 1);
  } else {
    unsetenv("QT_SCALE_FACTOR");
  }
  if (options.session_bus) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      *error = "pipe failed";
      return false;
    }
    // --print-address=1 writes the bus address on the daemon's stdout, which here is the pipe.
    // --nofork keeps bus_pid_ the daemon itself, so Stop can end it.
    bus_pid_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                     ChildEnvironment({}), fds[1], -1);
    close(fds[1]);
    std::string address;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      // Each character waits up to 10 s; a daemon that says nothing or ends leaves the address
      // empty, and Start fails.
      if (poll(&p, 1, 10000) <= 0) break;
      char ch = 0;
      if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
      address += ch;
    }
    close(fds[0]);
    if (address.empty()) {
      *error = "dbus-daemon did not report its address";
      return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  if (options.window_manager) {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    wm_pid_ = Spawn({"openbox", "--sm-disable"}, ChildEnvironment({}), null_fd, null_fd);
    if (null_fd >= 0) close(null_fd);
    if (wm_pid_ < 0) {
      *error = "openbox did not start";
      return false;
    }
    // The manager names its check window before it manages windows; a
    // window mapped in between stays unmanaged. Ready is when a probe
    // window of ours shows in its client list.
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t clients = Atom(c, "_NET_CLIENT_LIST");
    bool ready = WaitUntil(
        [&] { return Property(c, root_, check, XCB_ATOM_WINDOW).size() >= 4; },
        std::chrono::seconds(20));
    // The session's first key from XTest makes the server switch the core
    // keyboard to the XTest device and announce a new keyboard map; openbox
    // then reloads its keyboard (the whole Compose table) and ungrabs and
    // grabs again every key binding, which took 35-185 ms here, and an
    // Alt+F4 pressed in that time is lost (seen with xev as the only client
    // as well). Pressed here, before the probe below, that is over before
    // any scenario presses a key: openbox handles events in order, so once
    // it manages the probe it has bound its keys again.
    if (ready) ready = RunCapture({"xdotool", "key", "Shift_L"}).has_value();
    if (ready) {
      const xcb_window_t probe = xcb_generate_id(c);
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
      xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 8, 8, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
      ready = WaitUntil(
          [&] {
            // Mapped again on each try, so a map request the manager handled before it managed
            // windows is sent anew.
            xcb_map_window(c, probe);
            xcb_flush(c);
            Pause(std::chrono::milliseconds(30));
            return Contains(Cardinals(Property(c, root_, clients, XCB_ATOM_WINDOW)), probe);
          },
          std::chrono::seconds(20));
      xcb_destroy_window(c, probe);
      xcb_flush(c);
      // Its leaving the list too, so no later look at the list sees it.
      WaitUntil([&] {
        return !Contains(Cardinals(Property(c, root_, clients, XCB_ATOM_WINDOW)), probe);
      });
    }
    if (!ready) {
      *error = "openbox did not take the screen";
      return false;
    }
  }
  crash_watch_.Start(display(), CrashReportFolders());
  return true;
}

void DesktopSession::Stop() {
  // Programs started here end first, each with its end noted, so a crash on the way out is
  // counted.
  for (pid_t pid : programs_) EndNoting(pid);
  programs_.clear();
  // Programs the desktop started (a viewer opened through it) end here too,
  // while the window manager and the bus still run.
  crash_watch_.EndTheRest({wm_pid_, bus_pid_});
  // Before the server goes: a program that loses its display ends as it
  // ends, not as it crashed.
  const auto crashes =
      crash_watch_.Finish(ProgramFolder().parent_path() / "artifacts" / "crash_reports");
  if (!crashes_expected_) {
    // ADD_FAILURE marks the running test failed without throwing, so the rest of Stop still runs
    // from the destructor.
    for (const std::string& crash : crashes) ADD_FAILURE() << "A program of the desktop crashed: " << crash;
  }
  // The manager and the bus end only after Finish has stopped the watch, so their ends are not
  // judged.
  EndProcess(wm_pid_);
  wm_pid_ = -1;
  EndProcess(bus_pid_);
  bus_pid_ = -1;
  if (connection_) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
  connection_ = nullptr;
  xvfb_.Stop();
  for (const auto& [name, value] : saved_env_) {
    // Puts back each variable Start saved, and unsets those that had been unset.
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  saved_env_.clear();
}

pid_t DesktopSession::StartProgram(const std::string& program,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::pair<std::string, std::string>>& env,
                                   const fs::path& output_file) {
  // A test that only starts programs, with no desktop of its own, must
  // still see the lines they write.
  LogStart();
  // Appending an absolute path replaces the folder. So "/bin/sh" runs as given, while "Imagebox"
  // runs from LUMO_BIN_DIR.
  std::vector<std::string> argv = {(ProgramFolder() / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Every program gets the sandbox's machine config folder; `env` adds the caller's variables
  // after it.
  std::vector<std::pair<std::string, std::string>> overrides = {
      {"LUMO_MACHINE_CONFIG_DIR", (SandboxRoot() / "machine").string()}};
  overrides.insert(overrides.end(), env.begin(), env.end());
  int out_fd = -1;
  if (!output_file.empty())
    out_fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = Spawn(argv, ChildEnvironment(overrides), out_fd, out_fd);
  if (out_fd >= 0) close(out_fd);
  if (pid > 0) {
    // Only a program that started is tracked, so Stop ends it and the crash watch counts it as the
    // session's.
    programs_.push_back(pid);
    crash_watch_.Add(pid);
  }
  return pid;
}

bool DesktopSession::IsRunning(pid_t pid) const {
  siginfo_t info{};
  // WNOWAIT: an ended program stays to be reaped by WaitExit.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  // si_pid stays 0 while the child runs. An error (not a child, or already reaped) counts as not
  // running.
  return info.si_pid == 0;
}

int DesktopSession::WaitExit(pid_t pid, std::chrono::milliseconds bound) {
  WaitUntil([&] { return !IsRunning(pid); }, bound);
  // The status is read and noted before WaitProcess reaps the program; after that it could no
  // longer be read.
  if (const auto status = EndedStatus(pid)) crash_watch_.Ended(pid, *status);
  // A program still running once `bound` has passed is killed here and gives -1.
  const int code = WaitProcess(pid, std::chrono::milliseconds(100));
  std::erase(programs_, pid);
  return code;
}

void DesktopSession::EndNoting(pid_t pid) {
  // SIGTERM goes only to a program still running; one that has already ended keeps its own status.
  if (!EndedStatus(pid)) {
    kill(pid, SIGTERM);
    WaitUntil([&] { return EndedStatus(pid).has_value(); }, std::chrono::seconds(3));
  }
  // How it ended, before it is reaped: a crash on the way out counts too.
  if (const auto status = EndedStatus(pid)) crash_watch_.Ended(pid, *status);
  // Reaps the program, which the WNOWAIT looks above left in place.
  EndProcess(pid);
}

void DesktopSession::Kill(pid_t pid) {
  EndNoting(pid);
  std::erase(programs_, pid);
}

fs::path DesktopSession::UserIni() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The sandbox's config folder is used when XDG_CONFIG_HOME is unset.
  const fs::path base = config ? fs::path(config) : SandboxRoot() / "config";
  return base / "LumoImageboxUser" / "LumoImageboxUser.ini";
}

void DesktopSession::WriteUserIni(const std::string& ini_text) {
  fs::create_directories(UserIni().parent_path());
  std::ofstream(UserIni(), std::ios::binary | std::ios::trunc) << ini_text;
}

fs::path DesktopSession::LogFile() { return ProgramFolder() / "debug.log"; }

std::vector<std::string> DesktopSession::LogLines(pid_t pid, const std::string& text) {
  std::ifstream in(LogFile());
  // Lines before LogStart are skipped, so an older run whose pid is reused is not read.
  in.seekg(LogStart());
  // Program lines carry " <pid>:", such as " 4321:" for pid 4321. Both the tag and `text` must
  // occur in the same line.
  const std::string tag = " " + std::to_string(pid) + ":";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(tag) != std::string::npos && line.find(text) != std::string::npos)
      lines.push_back(line);
  return lines;
}

bool DesktopSession::WaitForLog(pid_t pid, const std::string& text, size_t count,
                                std::chrono::milliseconds bound) {
  return WaitUntil([&] { return LogLines(pid, text).size() >= count; }, bound);
}

void DesktopSession::Pause(std::chrono::milliseconds duration) {
  // A test that serves something itself (a tray watcher on the bus) keeps
  // answering while it waits for the program it drives.
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, or off its thread, processing events would serve nothing of the
  // test's, so this sleeps plainly.
  if (!app || QThread::currentThread() != app->thread()) {
    std::this_thread::sleep_for(duration);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Waits for events up to the time left, then sleeps at most 5 ms so the loop does not spin.
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(left.count()));
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
  }
}

std::vector<WindowInfo> DesktopSession::Windows(pid_t pid) const {
  auto* c = static_cast<xcb_connection_t*>(connection_);
  std::vector<WindowInfo> result;
  if (!c) return result;
  const xcb_atom_t wm_pid = Atom(c, "_NET_WM_PID");
  const xcb_atom_t net_name = Atom(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  const xcb_atom_t max_h = Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
  const xcb_atom_t max_v = Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
  const xcb_atom_t hidden = Atom(c, "_NET_WM_STATE_HIDDEN");
  const xcb_atom_t fullscreen = Atom(c, "_NET_WM_STATE_FULLSCREEN");
  const xcb_atom_t above = Atom(c, "_NET_WM_STATE_ABOVE");

  auto describe = [&](xcb_window_t window, bool popup) -> std::optional<WindowInfo> {
    const std::vector<uint32_t> owner = Cardinals(Property(c, window, wm_pid, XCB_ATOM_CARDINAL));
    // Only windows whose _NET_WM_PID is the wanted pid count; a window without that property is
    // skipped.
    if (owner.empty() || static_cast<pid_t>(owner[0]) != pid) return std::nullopt;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attributes) return std::nullopt;
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    // A popup is reported only while mapped. A managed window is reported even when unmapped, with
    // hidden set.
    if (popup && !viewable) return std::nullopt;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root_, 0, 0), nullptr);
    WindowInfo info;
    info.id = window;
    info.pid = pid;
    info.popup = popup;
    if (geometry) {
      info.width = geometry->width;
      info.height = geometry->height;
    }
    if (origin) {
      info.x = origin->dst_x;
      info.y = origin->dst_y;
    }
    free(geometry);
    free(origin);
    info.title = Property(c, window, net_name, utf8);
    // Falls back to the older WM_NAME when _NET_WM_NAME is absent.
    if (info.title.empty()) info.title = Property(c, window, XCB_ATOM_WM_NAME);
    const std::vector<uint32_t> states = Cardinals(Property(c, window, state, XCB_ATOM_ATOM));
    // Counts as maximized only when both directions are.
    info.maximized = Contains(states, max_h) && Contains(states, max_v);
    info.fullscreen = Contains(states, fullscreen);
    info.above = Contains(states, above);
    info.hidden = Contains(states, hidden) || !viewable;
    // A window with no size, or whose geometry could not be read, is left out.
    if (info.width <= 0 || info.height <= 0) return std::nullopt;
    return info;
  };

  std::vector<xcb_window_t> clients;
  // With a manager, top-level windows are found through its client list, which holds the programs'
  // own windows.
  if (wm_pid_ > 0) {
    const std::vector<uint32_t> list =
        Cardinals(Property(c, root_, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW));
    clients.assign(list.begin(), list.end());
    for (xcb_window_t window : clients)
      if (auto info = describe(window, false)) result.push_back(*info);
  }
  // Popups, and every window when no manager runs, are children of the root.
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr);
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    // The tree lists children bottom to top, so walking it backwards puts the topmost first.
    for (int i = count - 1; i >= 0; --i) {  // topmost first
      xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
          c, xcb_get_window_attributes(c, children[i]), nullptr);
      if (!attributes) continue;
      const bool override_redirect = attributes->override_redirect;
      const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      free(attributes);
      // With a manager, only override-redirect children (popups) are taken here, since managed
      // windows came from the client list. Without one, every viewable child counts.
      if (!viewable || (wm_pid_ > 0 && !override_redirect)) continue;
      if (auto info = describe(children[i], override_redirect)) result.push_back(*info);
    }
    free(tree);
  }
  return result;
}

std::optional<WindowInfo> DesktopSession::WaitForWindow(pid_t pid, const std::string& title_part,
                                                        std::chrono::milliseconds bound) const {
  std::optional<WindowInfo> found;
  WaitUntil(
      [&] {
        for (const WindowInfo& window : Windows(pid)) {
          // Hidden windows and popups never match, so a tooltip with the same title is not taken
          // for the main window.
          if (window.hidden || window.popup) continue;
          // An empty `title_part` matches the first window shown.
          if (title_part.empty() || window.title.find(title_part) != std::string::npos) {
            found = window;
            return true;
          }
        }
        return false;
      },
      bound);
  // Empty when no window matched within `bound`.
  return found;
}

bool DesktopSession::WaitForNoWindow(pid_t pid, const std::string& title_part,
                                     std::chrono::milliseconds bound) const {
  return WaitUntil(
      [&] {
        for (const WindowInfo& window : Windows(pid))
          if (!window.hidden && window.title.find(title_part) != std::string::npos) return false;
        return true;
      },
      bound);
}

bool DesktopSession::WaitForFocus(unsigned long window, std::chrono::milliseconds bound) const {
  return WaitUntil([&] { return FocusedWindow() == window; }, bound);
}

bool DesktopSession::CloseWithAltF4(pid_t pid, unsigned long window, int* presses) {
  const auto gone = [&] {
    for (const WindowInfo& shown : Windows(pid))
      if (shown.id == window) return false;
    return true;
  };
  for (int press = 1; press <= 3; ++press) {
    if (presses) *presses = press;
    // The focus wait's result is ignored, so the press is tried even if focus never arrives.
    WaitForFocus(window, std::chrono::seconds(5));
    if (!Key("alt+F4")) return false;
    if (WaitUntil(gone, std::chrono::seconds(5))) return true;
    // Each press that leaves the window open is logged together with whether some client holds a
    // grab.
    std::fprintf(stderr, "Alt+F4 press %d left window 0x%lx open (keyboard grabbed: %s)\n",
                 press, window, InputGrabbed() ? "yes" : "no");
  }
  return false;
}

bool DesktopSession::InputGrabbed() const {
  auto* c = static_cast<xcb_connection_t*>(connection_);
  if (!c) return false;
  xcb_grab_keyboard_reply_t* keyboard = xcb_grab_keyboard_reply(
      c,
      xcb_grab_keyboard(c, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr);
  xcb_grab_pointer_reply_t* pointer = xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                       XCB_NONE, XCB_CURRENT_TIME),
      nullptr);
  // Grabbing the root fails with ALREADY_GRABBED while another client holds the keyboard or the
  // pointer; that status is the answer.
  const bool held = (keyboard && keyboard->status == XCB_GRAB_STATUS_ALREADY_GRABBED) ||
                    (pointer && pointer->status == XCB_GRAB_STATUS_ALREADY_GRABBED);
  free(keyboard);
  free(pointer);
  // Releases any grab just taken, so the check never leaves input held.
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_flush(c);
  return held;
}

unsigned long DesktopSession::FocusedWindow() const {
  auto* c = static_cast<xcb_connection_t*>(connection_);
  if (!c) return 0;
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const unsigned long focus = reply ? reply->focus : 0;
  free(reply);
  return focus;
}

std::optional<std::string> DesktopSession::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  int code = -1;
  std::optional<std::string> output = RunCapture(command, &code);
  // A failed run or a nonzero exit counts as failure; otherwise xdotool's output is returned.
  if (code != 0) return std::nullopt;
  return output;
}

bool DesktopSession::Key(const std::string& keys) const {
  // 40 ms between the keys of a sequence.
  return Xdotool({"key", "--delay", "40", keys}).has_value();
}
bool DesktopSession::KeyDown(const std::string& key) const {
  return Xdotool({"keydown", key}).has_value();
}
bool DesktopSession::KeyUp(const std::string& key) const {
  return Xdotool({"keyup", key}).has_value();
}
bool DesktopSession::Type(const std::string& text) const {
  return Xdotool({"type", "--delay", "30", text}).has_value();
}
bool DesktopSession::MoveTo(int x, int y) const {
  // Not xdotool's --sync: it waits for a motion event, which never comes when
  // the pointer already is there.
  if (!Xdotool({"mousemove", std::to_string(x), std::to_string(y)})) return false;
  auto* c = static_cast<xcb_connection_t*>(connection_);
  if (!c) return true;
  return WaitUntil(
      [&] {
        xcb_query_pointer_reply_t* pointer =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, root_), nullptr);
        // Done once the server reports the pointer at exactly (x, y), so the next event lands
        // where asked.
        const bool there = pointer && pointer->root_x == x && pointer->root_y == y;
        free(pointer);
        return there;
      },
      std::chrono::seconds(5));
}
bool DesktopSession::Click(int x, int y, int button) const {
  // Buttons follow X's numbering: 4 and 5 are the wheel turning up and down, which the scenarios
  // send with Ctrl held to zoom.
  return MoveTo(x, y) && Xdotool({"click", std::to_string(button)}).has_value();
}
bool DesktopSession::DoubleClick(int x, int y) const {
  return MoveTo(x, y) && Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}).has_value();
}
bool DesktopSession::ButtonDown(int button) const {
  return Xdotool({"mousedown", std::to_string(button)}).has_value();
}
bool DesktopSession::ButtonUp(int button) const {
  return Xdotool({"mouseup", std::to_string(button)}).has_value();
}

bool DesktopSession::Drag(int x0, int y0, int x1, int y1, int steps) const {
  if (!MoveTo(x0, y0) || !ButtonDown(1)) return false;
  steps = std::max(steps, 1);
  bool ok = true;
  for (int i = 1; i <= steps && ok; ++i) {
    Pause(std::chrono::milliseconds(30));
    // Integer steps: from x 0 to 100 in 3 steps the pointer goes to 33, then 66, then exactly 100.
    ok = MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  }
  Pause(std::chrono::milliseconds(60));
  // The button is released even when a move failed, so the pointer is never left pressed.
  return ButtonUp(1) && ok;
}

QImage DesktopSession::Grab() const {
  auto* c = static_cast<xcb_connection_t*>(connection_);
  if (!c) return {};
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, root_), nullptr);
  if (!geometry) return {};
  const int width = geometry->width;
  const int height = geometry->height;
  free(geometry);
  QImage image(width, height, QImage::Format_RGB32);
  // In bands, so no single reply grows past what the server sends at once.
  const int band = std::max(1, (4 << 20) / std::max(1, width * 4));
  for (int top = 0; top < height; top += band) {
    const int rows = std::min(band, height - top);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, top, width, rows, ~0u), nullptr);
    if (!reply) return {};
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    const int stride = rows > 0 ? length / rows : 0;
    // Each row is copied straight into RGB32, so the root must give at least 4 bytes a pixel.
    if (stride < width * 4) {  // not a 32-bit-per-pixel TrueColor root
      free(reply);
      return {};
    }
    for (int y = 0; y < rows; ++y)
      std::memcpy(image.scanLine(top + y), data + y * stride, width * 4);
    free(reply);
  }
  return image;
}

int DesktopSession::CountColour(const QImage& screen, const WindowInfo& window, QColor colour) {
  int count = 0;
  // Counts only the part of the window that lies on the screen. The colour must match exactly, so
  // blended edge pixels do not count.
  for (int y = std::max(window.y, 0); y < window.y + window.height && y < screen.height(); ++y)
    for (int x = std::max(window.x, 0); x < window.x + window.width && x < screen.width(); ++x)
      count += screen.pixelColor(x, y) == colour;
  return count;
}

fs::path DesktopSession::SaveShot(const std::string& name) const {
  // Kept under artifacts/screenshots beside the program folder. The path is returned so that a
  // failure message can name it.
  const fs::path folder = ProgramFolder().parent_path() / "artifacts" / "screenshots";
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path file = folder / (name + ".png");
  // A failed grab saves no file, but the path is still returned.
  Grab().save(QString::fromStdString(file.string()), "PNG");
  return file;
}

std::vector<std::string> DesktopSession::ClipboardTargets() const {
  std::vector<std::string> targets;
  const std::optional<std::string> output =
      RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"});
  if (!output) return targets;
  size_t start = 0;
  while (start < output->size()) {
    size_t end = output->find('\n', start);
    if (end == std::string::npos) end = output->size();
    // One target per line; empty lines are skipped.
    if (end > start) targets.push_back(output->substr(start, end - start));
    start = end + 1;
  }
  return targets;
}

QImage DesktopSession::ClipboardImage() const {
  const std::optional<std::string> bytes =
      RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"});
  // No PNG on the clipboard, or a failing xclip, gives a null image.
  if (!bytes || bytes->empty()) return {};
  return QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()),
                          static_cast<int>(bytes->size()), "PNG");
}

std::string DesktopSession::ClipboardText() const {
  // Empty when xclip fails or nothing is offered as UTF8_STRING.
  return RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"})
      .value_or(std::string());
}

}  // namespace lumo::test
