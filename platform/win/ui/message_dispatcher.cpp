/*
 * Turns posted and sent messages into custom events on one object living on the application's
 * thread; its event handler passes each to the window registry. A sender shares a SendState with
 * its event: the UI thread marks it started, then finished with the result, while the sender waits
 * and gives up only if delivery had not started in time.
 */
#include "platform/win/ui/message_dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "platform/win/ui/window_registry.h"

namespace LM::win {

namespace {

// Shared by a waiting sender and the UI thread; whichever side finishes last
// frees it.
struct SendState {
  std::mutex mutex;
  std::condition_variable changed;
  // Set by a sender that timed out before delivery began; delivery then skips the message.
  bool abandoned = false;
  bool started = false;
  bool finished = false;
  bool delivered = false;
  LRESULT result = 0;
};

class QueuedMessageEvent : public QEvent {
 public:
  QueuedMessageEvent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                     std::shared_ptr<SendState> send)
      : QEvent(Type()), hwnd_(hwnd), msg_(msg), wParam_(wParam), lParam_(lParam),
        send_(std::move(send)) {}

  // Registered once, on first use, so every event of this kind carries the same type.
  static QEvent::Type Type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  void Deliver() const {
    if (!send_) {
      WindowRegistry::Instance().Deliver(hwnd_, msg_, wParam_, lParam_, nullptr);
      return;
    }
    {
      std::lock_guard lock(send_->mutex);
      // The sender has already returned and lParam may point into its stack, so nothing is
      // delivered.
      if (send_->abandoned) return;
      send_->started = true;
    }
    LRESULT result = 0;
    bool delivered = WindowRegistry::Instance().Deliver(hwnd_, msg_, wParam_, lParam_, &result);
    std::lock_guard lock(send_->mutex);
    send_->finished = true;
    send_->delivered = delivered;
    send_->result = result;
    send_->changed.notify_all();
  }

 private:
  HWND hwnd_;
  UINT msg_;
  WPARAM wParam_;
  LPARAM lParam_;
  std::shared_ptr<SendState> send_;
};

}  // namespace

MessageDispatcher* MessageDispatcher::Instance() {
  static std::mutex creation;
  static MessageDispatcher* dispatcher = nullptr;
  std::lock_guard lock(creation);
  if (!dispatcher) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    // Deliberately never deleted: it must outlive every thread that may post.
    dispatcher = new MessageDispatcher;
    dispatcher->moveToThread(app->thread());
  }
  return dispatcher;
}

bool MessageDispatcher::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  QCoreApplication::postEvent(this, new QueuedMessageEvent(hwnd, msg, wParam, lParam, nullptr));
  return true;
}

bool MessageDispatcher::SendAndWait(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    UINT timeoutMs, LRESULT* result) {
  auto state = std::make_shared<SendState>();
  QCoreApplication::postEvent(this, new QueuedMessageEvent(hwnd, msg, wParam, lParam, state));
  // The lock is taken after posting, so the UI thread may already have finished; the predicate
  // sees that at once.
  std::unique_lock lock(state->mutex);
  bool taken = state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [&] { return state->started || state->finished; });
  if (!taken) {
    // Set under the same lock Deliver takes, so delivery either started before this or will see
    // the flag and skip.
    state->abandoned = true;
    return false;
  }
  // Once delivery has started, this wait has no bound, because the window may still be reading
  // lParam.
  state->changed.wait(lock, [&] { return state->finished; });
  if (result) *result = state->result;
  return state->delivered;
}

bool MessageDispatcher::event(QEvent* event) {
  if (event->type() == QueuedMessageEvent::Type()) {
    static_cast<QueuedMessageEvent*>(event)->Deliver();
    return true;
  }
  return QObject::event(event);
}

}  // namespace LM::win
