/*
 * Keeps declared event names apart from the subscriber lists per id. Each handler is stored in a
 * shared pointer with a cookie from a running counter, so FireEvent can walk a copied list while
 * handlers subscribe or unsubscribe.
 */
#include "platform/soui/s_event_set.h"

#include <algorithm>
#include <memory>

namespace SOUI {

bool SEventSet::addEvent(int id, const std::wstring& name) {
  // A duplicate id keeps its first name and returns false.
  return names_.emplace(id, name).second;
}

bool SEventSet::removeEvent(int id) {
  // Subscribers go even when the id had no declared name; the result reports only the name.
  subscribers_.erase(id);
  return names_.erase(id) > 0;
}

std::wstring SEventSet::GetEventName(int id) const {
  auto found = names_.find(id);
  return found == names_.end() ? std::wstring() : found->second;
}

int SEventSet::subscribeEvent(int id, EventHandler handler) {
  // An empty handler gets cookie 0, which no subscription ever has, since cookies start at 1.
  if (!handler) return 0;
  int cookie = ++lastCookie_;
  subscribers_[id].push_back({cookie, std::make_shared<EventHandler>(std::move(handler))});
  return cookie;
}

bool SEventSet::unsubscribeEvent(int id, int cookie) {
  auto found = subscribers_.find(id);
  if (found == subscribers_.end()) return false;
  auto& list = found->second;
  auto it = std::find_if(list.begin(), list.end(),
                         [cookie](const Subscriber& s) { return s.cookie == cookie; });
  if (it == list.end()) return false;
  list.erase(it);
  // An emptied list is removed, so HasSubscriber and FireEvent find no entry for the id.
  if (list.empty()) subscribers_.erase(found);
  return true;
}

bool SEventSet::HasSubscriber(int id) const {
  auto found = subscribers_.find(id);
  return found != subscribers_.end() && !found->second.empty();
}

void SEventSet::FireEvent(EventArgs& event) {
  auto found = subscribers_.find(event.id);
  if (found == subscribers_.end()) return;
  // A copy, so handlers may change the list while it is walked; a handler
  // unsubscribed by an earlier one in the same fire is still skipped.
  std::vector<Subscriber> list = found->second;
  for (const Subscriber& s : list) {
    auto live = subscribers_.find(event.id);
    // A handler that removed the id's last subscriber ends the walk.
    if (live == subscribers_.end()) break;
    bool stillThere = std::any_of(live->second.begin(), live->second.end(),
                                  [&](const Subscriber& x) { return x.cookie == s.cookie; });
    if (stillThere && (*s.handler)(&event)) event.handled = true;
  }
}

}  // namespace SOUI
