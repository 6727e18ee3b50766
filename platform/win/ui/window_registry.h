#pragma once
// The process-wide table behind HWND values. Lookups are safe from any
// thread; delivery and timers run on the thread the windows live on (the UI
// thread). Handles count up and are never reused, so a handle kept past its
// window's life stays stale for good.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <QPointer>

#include "platform/win/ui/window_api.h"

class QObject;
class QThread;
class QTimer;

namespace LM::win {

class WindowRegistry {
 public:
  static WindowRegistry& Instance();

  HWND Register(QObject* window);
  bool Unregister(HWND hwnd);
  bool Contains(HWND hwnd) const;
  QObject* Object(HWND hwnd) const;
  HWND Handle(const QObject* window) const;
  // The thread the window lives on; null for a stale handle.
  QThread* Thread(HWND hwnd) const;
  bool SetHandler(HWND hwnd, WindowMessageHandler handler);

  // Hands the message to the window's handler or object on the calling
  // thread, which must be the window's. False when the handle is stale.
  bool Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
  bool KillTimer(HWND hwnd, UINT_PTR id);

 private:
  struct Entry {
    QPointer<QObject> object;
    std::shared_ptr<WindowMessageHandler> handler;
    std::map<UINT_PTR, QTimer*> timers;
  };

  WindowRegistry() = default;
  static void DisposeTimer(QTimer* timer);

  mutable std::mutex mutex_;
  std::unordered_map<HWND, Entry> entries_;
  std::unordered_map<const QObject*, HWND> handles_;
  // Starts well above zero so that no handle looks like a small integer.
  std::uintptr_t lastHandle_ = 0x10000;
};

}  // namespace LM::win
