/*
 * Implements the handle-based window calls as thin adapters over the process-wide WindowRegistry,
 * turning its bool results into BOOL. Messages take one of two paths: PostMessage always queues
 * through the MessageDispatcher singleton. SendMessageTimeout delivers directly through the
 * registry when called on the window's own thread, and otherwise hands the message to the
 * dispatcher to wait for delivery.
 */
#include "platform/win/ui/window_api.h"

#include <utility>

#include <QThread>

#include "platform/win/ui/message_dispatcher.h"
#include "platform/win/ui/window_registry.h"

using LM::win::MessageDispatcher;
using LM::win::WindowRegistry;

HWND RegisterWindow(QObject* window) { return WindowRegistry::Instance().Register(window); }

BOOL UnregisterWindow(HWND hwnd) { return WindowRegistry::Instance().Unregister(hwnd) ? TRUE : FALSE; }

QObject* GetWindowObject(HWND hwnd) { return WindowRegistry::Instance().Object(hwnd); }

HWND GetWindowHandle(const QObject* window) { return WindowRegistry::Instance().Handle(window); }

BOOL SetWindowMessageHandler(HWND hwnd, LM::win::WindowMessageHandler handler) {
  return WindowRegistry::Instance().SetHandler(hwnd, std::move(handler)) ? TRUE : FALSE;
}

BOOL IsWindow(HWND hwnd) { return WindowRegistry::Instance().Contains(hwnd) ? TRUE : FALSE; }

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!WindowRegistry::Instance().Contains(hwnd)) return FALSE;
  MessageDispatcher* dispatcher = MessageDispatcher::Instance();
  if (!dispatcher) return FALSE;
  return dispatcher->Post(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                        LRESULT* result) {
  WindowRegistry& registry = WindowRegistry::Instance();
  QThread* thread = registry.Thread(hwnd);
  if (!thread) return FALSE;
  // On the window's own thread the message is delivered inline, so timeoutMs plays no part here.
  if (thread == QThread::currentThread()) {
    return registry.Deliver(hwnd, msg, wParam, lParam, result) ? TRUE : FALSE;
  }
  MessageDispatcher* dispatcher = MessageDispatcher::Instance();
  if (!dispatcher) return FALSE;
  return dispatcher->SendAndWait(hwnd, msg, wParam, lParam, timeoutMs, result) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Every failure (stale handle, no dispatcher, time-out) collapses to 0, which looks the same as
  // a window that answered 0.
  if (!SendMessageTimeout(hwnd, msg, wParam, lParam, LM::win::kSendMessageTimeoutMs, &result)) {
    return 0;
  }
  return result;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  return WindowRegistry::Instance().SetTimer(hwnd, id, elapseMs, proc);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  return WindowRegistry::Instance().KillTimer(hwnd, id) ? TRUE : FALSE;
}
