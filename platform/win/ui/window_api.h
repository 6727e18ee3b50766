#pragma once
// Window handles, messages and timers in the shape the suite's code expects.
//
// An HWND is a key into one process-wide registry of windows (QObjects, in
// practice QWidgets on the UI thread). Keys are never reused, so a stale
// handle can never reach a newer window: every function below checks the
// handle first and fails quietly when it is gone.
//
// A message reaches its window either through the handler installed with
// SetWindowMessageHandler or, without one, as an LM::win::WindowMessageEvent
// sent to the window object; the receiver may set its result.
//
// Threads: IsWindow, PostMessage and SendMessage may be called from any
// thread. Delivery always happens on the UI thread (the thread of the
// QCoreApplication). A SendMessage from another thread waits for the UI
// thread at most kSendMessageTimeoutMs and then gives up with 0. Windows
// registered here must live on the UI thread; timers are set and killed there.

#include <cstdint>
#include <functional>

#include "platform/win/win_types.h"
#include "platform/win/ui/window_messages.h"

class QObject;

using UINT_PTR = std::uintptr_t;
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

namespace LM::win {

// Bound of a SendMessage to a window on another thread. Windows waits without
// limit; a hung UI thread must not hang the caller forever.
constexpr UINT kSendMessageTimeoutMs = 5000;
// Windows raises shorter timer intervals to this minimum.
constexpr UINT kMinimumTimerIntervalMs = 10;

using WindowMessageHandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

}  // namespace LM::win

// Gives the object a handle (the same one when it already has one). The
// handle is unregistered when the object is destroyed. Null for a null
// object or one living outside the UI thread.
HWND RegisterWindow(QObject* window);
// Forgets the handle at once: its timers stop and messages still queued for
// it are dropped. An owner whose handler uses its own members calls this
// first thing in its destructor.
BOOL UnregisterWindow(HWND hwnd);
// The object behind a live handle, else null. UI thread only.
QObject* GetWindowObject(HWND hwnd);
// The handle of a registered object, else null.
HWND GetWindowHandle(const QObject* window);
// Replaces the handler of the window; an empty handler restores event
// delivery. FALSE for a stale handle.
BOOL SetWindowMessageHandler(HWND hwnd, LM::win::WindowMessageHandler handler);

BOOL IsWindow(HWND hwnd);
// Queues the message for the window and returns at once. FALSE when the
// handle is stale or there is no application to deliver on.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Delivers at once on the UI thread; from another thread waits for delivery
// up to kSendMessageTimeoutMs. 0 for a stale handle or on time-out.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessage with a bound of the caller's choice; FALSE when the handle
// is stale or the bound ran out, the window's answer in *result otherwise.
BOOL SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                        UINT timeoutMs, LRESULT* result);

// Starts or restarts timer `id` of the window: every `elapseMs` it receives
// WM_TIMER with wParam = id, or `proc` is called instead when given. Returns
// the id, or 0 for a stale handle, a zero id or a call off the UI thread.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
