#pragma once
// Subscribers per event id. Every subscriber of the event is called in the
// order of subscription; one that returns true marks the event handled.
// Subscribing or unsubscribing from inside a handler is safe.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/soui/event_args.h"

namespace SOUI {

using EventHandler = std::function<bool(EventArgs*)>;

class SEventSet {
 public:
  // Declared events of this set (the notify centre fires only these).
  bool addEvent(int id, const std::wstring& name);
  bool removeEvent(int id);
  bool isEventPresent(int id) const { return names_.count(id) > 0; }
  std::wstring GetEventName(int id) const;

  // A cookie (> 0) for unsubscribeEvent.
  int subscribeEvent(int id, EventHandler handler);
  bool unsubscribeEvent(int id, int cookie);
  bool HasSubscriber(int id) const;

  void FireEvent(EventArgs& event);

 private:
  struct Subscriber {
    int cookie;
    std::shared_ptr<EventHandler> handler;
  };
  std::map<int, std::wstring> names_;
  std::map<int, std::vector<Subscriber>> subscribers_;
  int lastCookie_ = 0;
};

}  // namespace SOUI
