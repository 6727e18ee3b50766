#include "platform/soui/s_notify_center.h"

#include <condition_variable>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace SOUI {
namespace {

SNotifyCenter* g_center = nullptr;

const QEvent::Type kNotifyEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// A synchronous fire hands over an event its caller owns (often on the
// caller's stack): the UI thread may use it only while the caller still
// waits, so it is reached through the waiter, never by a counted reference
// that could outlive the wait.
struct SyncWaiter {
  std::mutex mutex;
  std::condition_variable done;
  EventArgs* args = nullptr;
  bool delivered = false;
  bool cancelled = false;
};

class NotifyEvent : public QEvent {
 public:
  // Asynchronous: the event keeps the arguments alive until delivered.
  explicit NotifyEvent(EventArgs* args) : QEvent(kNotifyEventType), args_(args) {}
  // Synchronous: the arguments stay the caller's.
  explicit NotifyEvent(std::shared_ptr<SyncWaiter> waiter)
      : QEvent(kNotifyEventType), waiter_(std::move(waiter)) {}

  template <typename DeliverFn>
  void DeliverWith(DeliverFn deliver) {
    if (!waiter_) {
      deliver(args_.get());
      return;
    }
    // Held while delivering, so a caller whose wait runs out meanwhile
    // waits for this delivery to end instead of freeing the arguments.
    std::lock_guard<std::mutex> lock(waiter_->mutex);
    if (waiter_->cancelled) return;
    deliver(waiter_->args);
    waiter_->delivered = true;
    waiter_->done.notify_all();
  }

 private:
  SAutoRefPtr<EventArgs> args_;
  std::shared_ptr<SyncWaiter> waiter_;
};

}  // namespace

class SNotifyCenter::Receiver : public QObject {
 public:
  explicit Receiver(SNotifyCenter* center) : center_(center) {}
  bool event(QEvent* e) override {
    if (e->type() != kNotifyEventType) return QObject::event(e);
    static_cast<NotifyEvent*>(e)->DeliverWith([this](EventArgs* args) { center_->Deliver(args); });
    return true;
  }

 private:
  SNotifyCenter* center_;
};

SNotifyCenter::SNotifyCenter() {
  receiver_ = new Receiver(this);
  if (QCoreApplication* app = QCoreApplication::instance()) receiver_->moveToThread(app->thread());
  if (!g_center) g_center = this;
}

SNotifyCenter::~SNotifyCenter() {
  if (g_center == this) g_center = nullptr;
  // Events still queued for the receiver die with it and release their args.
  delete receiver_;
}

SNotifyCenter* SNotifyCenter::getSingletonPtr() { return g_center; }

bool SNotifyCenter::addEvent(int id, const std::wstring& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.emplace(id, name).second;
}

bool SNotifyCenter::removeEvent(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribers_.erase(id);
  return events_.erase(id) > 0;
}

bool SNotifyCenter::isEventPresent(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.count(id) > 0;
}

int SNotifyCenter::subscribeEvent(int id, EventHandler handler) {
  if (!handler) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  int cookie = ++lastCookie_;
  subscribers_[id].push_back({cookie, std::make_shared<EventHandler>(std::move(handler))});
  return cookie;
}

bool SNotifyCenter::unsubscribeEvent(int id, int cookie) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = subscribers_.find(id);
  if (found == subscribers_.end()) return false;
  auto& list = found->second;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->cookie == cookie) {
      list.erase(it);
      if (list.empty()) subscribers_.erase(found);
      return true;
    }
  }
  return false;
}

bool SNotifyCenter::Listened(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = subscribers_.find(id);
  return events_.count(id) && found != subscribers_.end() && !found->second.empty();
}

void SNotifyCenter::Deliver(EventArgs* event) {
  if (loopEnded_) return;
  std::vector<Subscriber> list;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!events_.count(event->id)) return;
    auto found = subscribers_.find(event->id);
    if (found == subscribers_.end()) return;
    list = found->second;
  }
  for (const Subscriber& s : list) {
    if ((*s.handler)(event)) event->handled = true;
  }
}

bool SNotifyCenter::FireEventSync(EventArgs* event) {
  if (!event || loopEnded_ || !Listened(event->id)) return false;
  if (QThread::currentThread() == receiver_->thread()) {
    Deliver(event);
    return true;
  }
  auto waiter = std::make_shared<SyncWaiter>();
  waiter->args = event;
  QCoreApplication::postEvent(receiver_, new NotifyEvent(waiter));
  std::unique_lock<std::mutex> lock(waiter->mutex);
  if (waiter->done.wait_for(lock, std::chrono::milliseconds(kSyncWaitMs),
                            [&] { return waiter->delivered; })) {
    return true;
  }
  // Not taken up in time: the queued notice must never reach the event,
  // which its owner is free to destroy once this returns.
  waiter->cancelled = true;
  waiter->args = nullptr;
  return false;
}

bool SNotifyCenter::FireEventAsync(EventArgs* event) {
  if (!event || loopEnded_ || !Listened(event->id) || !QCoreApplication::instance()) return false;
  QCoreApplication::postEvent(receiver_, new NotifyEvent(event));
  return true;
}

void SNotifyCenter::OnLoopStarted() { loopEnded_ = false; }

void SNotifyCenter::OnLoopEnded() {
  loopEnded_ = true;
  QCoreApplication::removePostedEvents(receiver_, kNotifyEventType);
}

}  // namespace SOUI
