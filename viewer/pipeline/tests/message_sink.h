#pragma once
// A registered window for tests that collects the messages posted to it,
// and the UI loop pumping that delivers them.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

#include "platform/win/ui/window_api.h"

namespace lumo::test {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "viewer_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Runs the UI loop until the condition holds; false after a generous bound
// that only keeps a broken build from hanging.
inline bool PumpUntil(const std::function<bool()>& done, int boundMs = 60000) {
  QDeadlineTimer deadline(boundMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void PumpFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct Message {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

class MessageSink {
 public:
  MessageSink() : window_(std::make_unique<QObject>()) {
    EnsureApp();
    hwnd_ = RegisterWindow(window_.get());
    SetWindowMessageHandler(hwnd_, [this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      received.push_back({msg, wParam, lParam});
      if (onMessage) onMessage(msg, wParam, lParam);
      return 0;
    });
  }
  ~MessageSink() { UnregisterWindow(hwnd_); }

  HWND hwnd() const { return hwnd_; }
  std::size_t Count(UINT msg) const {
    std::size_t n = 0;
    for (const Message& m : received) n += m.msg == msg ? 1 : 0;
    return n;
  }

  std::vector<Message> received;
  std::function<void(UINT, WPARAM, LPARAM)> onMessage;

 private:
  std::unique_ptr<QObject> window_;
  HWND hwnd_ = nullptr;
};

}  // namespace lumo::test
