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

// Tells a waiting FireEventSync that the UI thread has delivered.
struct SyncWaiter {
  std::mutex mutex;
  std::condition_variable done;
  bool delivered = false;
};

class NotifyEvent : public QEvent {
 public:
  NotifyEvent(EventArgs* args, std::shared_ptr<SyncWaiter> waiter)
      : QEvent(kNotifyEventType), args_(args), waiter_(std::move(waiter)) {}
  EventArgs* args() const { return args_.get(); }
  void MarkDelivered() {
    if (!waiter_) return;
    std::lock_guard<std::mutex> lock(waiter_->mutex);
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
    auto* notify = static_cast<NotifyEvent*>(e);
    center_->Deliver(notify->args());
    notify->MarkDelivered();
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
  QCoreApplication::postEvent(receiver_, new NotifyEvent(event, waiter));
  std::unique_lock<std::mutex> lock(waiter->mutex);
  return waiter->done.wait_for(lock, std::chrono::milliseconds(kSyncWaitMs),
                               [&] { return waiter->delivered; });
}

bool SNotifyCenter::FireEventAsync(EventArgs* event) {
  if (!event || loopEnded_ || !Listened(event->id) || !QCoreApplication::instance()) return false;
  QCoreApplication::postEvent(receiver_, new NotifyEvent(event, nullptr));
  return true;
}

void SNotifyCenter::OnLoopStarted() { loopEnded_ = false; }

void SNotifyCenter::OnLoopEnded() {
  loopEnded_ = true;
  QCoreApplication::removePostedEvents(receiver_, kNotifyEventType);
}

}  // namespace SOUI
