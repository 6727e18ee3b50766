#include "platform/win/ui/window_system_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/xvfb_server.h"

namespace {

using LM::win::CheckWindowSystem;
using LM::win::WindowSystemRefusal;

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A listening socket where a compositor's would be.
class FakeCompositor {
 public:
  explicit FakeCompositor(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    listen(fd_, 4);
  }
  ~FakeCompositor() { close(fd_); }

 private:
  int fd_ = -1;
};

// The answers Qt's own choice of platform would need, for live and dead
// displays of both kinds.
TEST(WindowSystemCheck, AnswersAsQtWouldConnect) {
  lumo::test::XvfbServer xvfb;
  std::string error;
  ASSERT_TRUE(xvfb.Start(64, 64, &error)) << error;
  const std::string live_x = xvfb.display();
  lumo::test::ScopedTempDir runtime;
  FakeCompositor compositor((runtime.path() / "wayland-live").string());
  ScopedVariable runtime_dir("XDG_RUNTIME_DIR", runtime.path().c_str());

  const struct {
    const char* platform;
    const char* display;
    const char* wayland;
    const char* session;
    WindowSystemRefusal expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, WindowSystemRefusal::kNoWindowSystem},
      {"offscreen", nullptr, nullptr, nullptr, WindowSystemRefusal::kNone},
      {nullptr, live_x.c_str(), nullptr, nullptr, WindowSystemRefusal::kNone},
      {"xcb", live_x.c_str(), nullptr, nullptr, WindowSystemRefusal::kNone},
      {nullptr, ":4321", nullptr, nullptr, WindowSystemRefusal::kDisplayUnreachable},
      {"xcb", ":4321", "wayland-live", "wayland", WindowSystemRefusal::kDisplayUnreachable},
      {"xcb", nullptr, nullptr, nullptr, WindowSystemRefusal::kNoWindowSystem},
      {"wayland", nullptr, "wayland-live", nullptr, WindowSystemRefusal::kNone},
      {"wayland", nullptr, "wayland-gone", nullptr, WindowSystemRefusal::kWaylandUnreachable},
      {nullptr, ":4321", "wayland-live", "wayland", WindowSystemRefusal::kNone},
      {nullptr, nullptr, "wayland-gone", "wayland", WindowSystemRefusal::kWaylandUnreachable},
      // Outside a Wayland session Qt takes X11, whatever the compositor.
      {nullptr, nullptr, "wayland-live", "x11", WindowSystemRefusal::kWaylandUnreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-") +
                 " " + (c.wayland ? c.wayland : "-") + " " + (c.session ? c.session : "-"));
    ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
    ScopedVariable display("DISPLAY", c.display);
    ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedVariable session("XDG_SESSION_TYPE", c.session);
    EXPECT_EQ(CheckWindowSystem(), c.expected);
  }
  ScopedVariable display("DISPLAY", ":4321");
  EXPECT_EQ(LM::win::WindowSystemRefusalText(WindowSystemRefusal::kDisplayUnreachable),
            "the X display \":4321\" cannot be opened");
}

}  // namespace
