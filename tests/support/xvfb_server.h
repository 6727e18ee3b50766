#pragma once
// A private X server for tests that need real X11 windows: starts
// `Xvfb -displayfd`, so the server picks a free display number itself, and
// stops it when the object dies (or the test process does).

#include <string>
#include <sys/types.h>

namespace lumo::test {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // What the server does when its last client leaves. Tests keep it as it
  // is; a bare server as xvfb-run and some sessions start it resets, which
  // the programs must survive.
  enum class Reset { kNever, kWhenLastClientLeaves };

  // Starts a server with one screen of that size (24-bit colour) and points
  // DISPLAY at it. False with the reason when Xvfb could not start.
  bool Start(int width, int height, std::string* error, Reset reset = Reset::kNever);
  void Stop();

  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Gives this test process an X server of its own for what the offscreen
// platform lacks (an OpenGL context: Mesa's software GL on Xvfb): starts one
// that lives as long as the process, points DISPLAY at it and sets
// QT_QPA_PLATFORM=xcb. Call it before the Qt application is made. A death
// test's child (this program started again) takes its parent's server
// instead of starting one. False with the reason when Xvfb could not start.
bool UseOwnXServer(std::string* error);

}  // namespace lumo::test
