#include "platform/win/ui/window_registry.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "platform/win/ui/window_message_event.h"

namespace LM::win {

namespace {

DWORD TickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

WindowRegistry& WindowRegistry::Instance() {
  // Never destroyed: worker threads may still ask IsWindow while static
  // objects are being torn down at exit.
  static WindowRegistry* registry = new WindowRegistry;
  return *registry;
}

HWND WindowRegistry::Register(QObject* window) {
  if (!window) return nullptr;
  if (auto* app = QCoreApplication::instance(); app && window->thread() != app->thread()) {
    return nullptr;
  }
  HWND hwnd = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (auto found = handles_.find(window); found != handles_.end()) return found->second;
    hwnd = reinterpret_cast<HWND>(++lastHandle_);
    entries_[hwnd].object = window;
    handles_[window] = hwnd;
  }
  // Direct connection: the table must forget the object before its memory is
  // gone, whichever thread deletes it.
  QObject::connect(window, &QObject::destroyed, [hwnd] { WindowRegistry::Instance().Unregister(hwnd); });
  return hwnd;
}

bool WindowRegistry::Unregister(HWND hwnd) {
  std::map<UINT_PTR, QTimer*> timers;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(hwnd);
    if (found == entries_.end()) return false;
    timers = std::move(found->second.timers);
    for (auto it = handles_.begin(); it != handles_.end(); ++it) {
      if (it->second == hwnd) {
        handles_.erase(it);
        break;
      }
    }
    entries_.erase(found);
  }
  for (auto& [id, timer] : timers) DisposeTimer(timer);
  return true;
}

bool WindowRegistry::Contains(HWND hwnd) const {
  std::lock_guard lock(mutex_);
  return hwnd && entries_.count(hwnd) != 0;
}

QObject* WindowRegistry::Object(HWND hwnd) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(hwnd);
  return found == entries_.end() ? nullptr : found->second.object.data();
}

HWND WindowRegistry::Handle(const QObject* window) const {
  std::lock_guard lock(mutex_);
  auto found = handles_.find(window);
  return found == handles_.end() ? nullptr : found->second;
}

QThread* WindowRegistry::Thread(HWND hwnd) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(hwnd);
  if (found == entries_.end() || !found->second.object) return nullptr;
  return found->second.object->thread();
}

bool WindowRegistry::SetHandler(HWND hwnd, WindowMessageHandler handler) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(hwnd);
  if (found == entries_.end()) return false;
  found->second.handler =
      handler ? std::make_shared<WindowMessageHandler>(std::move(handler)) : nullptr;
  return true;
}

bool WindowRegistry::Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  QPointer<QObject> object;
  std::shared_ptr<WindowMessageHandler> handler;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(hwnd);
    if (found == entries_.end()) return false;
    object = found->second.object;
    handler = found->second.handler;
  }
  // Called outside the lock: a handler may post, send, set timers or
  // unregister its own window.
  LRESULT answer = 0;
  if (handler) {
    answer = (*handler)(msg, wParam, lParam);
  } else if (object) {
    WindowMessageEvent event(msg, wParam, lParam);
    QCoreApplication::sendEvent(object.data(), &event);
    answer = event.result();
  } else {
    return false;
  }
  if (result) *result = answer;
  return true;
}

UINT_PTR WindowRegistry::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (id == 0) return 0;
  QThread* thread = Thread(hwnd);
  if (!thread || thread != QThread::currentThread()) return 0;

  auto* timer = new QTimer;
  // As the system's window timers: never early, and not late by a share of
  // the interval, which Qt's default coarse timers may be (a second's timer
  // fires up to 50 ms either side, and an animation's long frame would cut
  // the next one short).
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(static_cast<int>(std::max(elapseMs, kMinimumTimerIntervalMs)));
  QObject::connect(timer, &QTimer::timeout, timer, [hwnd, id, proc] {
    if (proc) {
      if (WindowRegistry::Instance().Contains(hwnd)) proc(hwnd, WM_TIMER, id, TickCount());
    } else {
      WindowRegistry::Instance().Deliver(hwnd, WM_TIMER, id, 0, nullptr);
    }
  });
  QTimer* replaced = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(hwnd);
    if (found == entries_.end()) {
      delete timer;
      return 0;
    }
    QTimer*& slot = found->second.timers[id];
    replaced = slot;
    slot = timer;
  }
  if (replaced) DisposeTimer(replaced);
  timer->start();
  return id;
}

bool WindowRegistry::KillTimer(HWND hwnd, UINT_PTR id) {
  if (Thread(hwnd) != QThread::currentThread()) return false;
  QTimer* timer = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(hwnd);
    if (found == entries_.end()) return false;
    auto slot = found->second.timers.find(id);
    if (slot == found->second.timers.end()) return false;
    timer = slot->second;
    found->second.timers.erase(slot);
  }
  DisposeTimer(timer);
  return true;
}

void WindowRegistry::DisposeTimer(QTimer* timer) {
  // A WM_TIMER handler commonly kills the very timer that fired, so the
  // timer is only stopped here and deleted once its signal has returned.
  if (timer->thread() == QThread::currentThread()) {
    timer->stop();
    timer->disconnect();
  } else {
    QMetaObject::invokeMethod(timer, &QTimer::stop, Qt::QueuedConnection);
  }
  timer->deleteLater();
}

}  // namespace LM::win
