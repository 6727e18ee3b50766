#pragma once
// The process-wide notify centre: events declared with addEvent are fired
// from any thread and always reach their subscribers on the UI thread (the
// thread of the Qt application).
//
// An event is dropped (its reference released, no handler called) when its
// id is not declared, when nobody subscribes to it, or once the
// application's message loop has ended; the check is made both when it is
// fired and when it is delivered.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/soui/s_event_set.h"

class QObject;

namespace SOUI {

class SNotifyCenter {
 public:
  // Made on the UI thread; becomes the singleton until destroyed.
  SNotifyCenter();
  ~SNotifyCenter();
  SNotifyCenter(const SNotifyCenter&) = delete;
  SNotifyCenter& operator=(const SNotifyCenter&) = delete;

  static SNotifyCenter* getSingletonPtr();

  bool addEvent(int id, const std::wstring& name);
  bool removeEvent(int id);
  bool isEventPresent(int id) const;

  // UI thread only; a cookie (> 0) for unsubscribeEvent.
  int subscribeEvent(int id, EventHandler handler);
  bool unsubscribeEvent(int id, int cookie);

  // On the UI thread the handlers run now. From another thread the call
  // waits for the UI thread to deliver, at most kSyncWaitMs. True when
  // delivered within that time.
  bool FireEventSync(EventArgs* event);
  // Takes a reference and returns at once; false when the event was dropped
  // right away.
  bool FireEventAsync(EventArgs* event);

  // The application tells the centre when its loop runs and when it ended.
  void OnLoopStarted();
  void OnLoopEnded();

  static constexpr int kSyncWaitMs = 5000;

 private:
  class Receiver;
  struct Subscriber {
    int cookie;
    std::shared_ptr<EventHandler> handler;
  };

  bool Listened(int id) const;
  // UI thread: calls the subscribers of the event.
  void Deliver(EventArgs* event);

  mutable std::mutex mutex_;
  std::map<int, std::wstring> events_;
  std::map<int, std::vector<Subscriber>> subscribers_;
  int lastCookie_ = 0;
  std::atomic<bool> loopEnded_{false};
  QObject* receiver_ = nullptr;
};

}  // namespace SOUI
