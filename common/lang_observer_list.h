#pragma once
// The windows to tell about a language switch, in registration order.

#include <cstddef>
#include <mutex>
#include <vector>

#include "common/lang_observer.h"

namespace LM {

// Does not own its observers. An observer leaves the list when it is
// destroyed (see ~CLangObserver), so the list never holds a dead pointer.
// Safe to use from any thread; callbacks run on the notifying thread.
class LangObserverList {
 public:
  LangObserverList() = default;
  LangObserverList(const LangObserverList&) = delete;
  LangObserverList& operator=(const LangObserverList&) = delete;

  // Appends the observer; null is ignored.
  void Add(CLangObserver* observer);
  // Removes every entry equal to the observer; allowed from inside a callback.
  void Remove(CLangObserver* observer);
  bool Contains(const CLangObserver* observer) const;
  std::size_t Count() const;

  // Calls OnLanguageChanged on every entry in registration order. An entry
  // removed during the round (even one destroyed by an earlier callback) is
  // not called; one added during the round is called from the next round on.
  void NotifyLanguageChanged();

 private:
  void CompactIfIdle();

  // Recursive: callbacks may add or remove observers on the same thread.
  mutable std::recursive_mutex mutex_;
  std::vector<CLangObserver*> entries_;  // null marks an entry removed mid-round
  int notify_depth_ = 0;
};

// The process-wide list, created on first use and kept until the process
// ends (observers that die late still find it).
LangObserverList* GetLangObserverList();

}  // namespace LM
