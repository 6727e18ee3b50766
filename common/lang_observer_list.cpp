#include "common/lang_observer_list.h"

#include <algorithm>

namespace LM {

void LangObserverList::Add(CLangObserver* observer) {
  if (!observer) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  entries_.push_back(observer);
}

void LangObserverList::Remove(CLangObserver* observer) {
  if (!observer) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (notify_depth_ > 0) {
    // A round is walking the entries by index: blank them, erase later.
    std::replace(entries_.begin(), entries_.end(), observer, static_cast<CLangObserver*>(nullptr));
    return;
  }
  entries_.erase(std::remove(entries_.begin(), entries_.end(), observer), entries_.end());
}

bool LangObserverList::Contains(const CLangObserver* observer) const {
  if (!observer) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::find(entries_.begin(), entries_.end(), observer) != entries_.end();
}

std::size_t LangObserverList::Count() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return entries_.size() -
         static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), nullptr));
}

void LangObserverList::NotifyLanguageChanged() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Ends the round even when a callback throws.
  struct Round {
    LangObserverList* list;
    explicit Round(LangObserverList* l) : list(l) { ++list->notify_depth_; }
    ~Round() {
      --list->notify_depth_;
      list->CompactIfIdle();
    }
  } round(this);
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Re-read each time: a callback may have blanked this entry.
    if (CLangObserver* observer = entries_[i]) observer->OnLanguageChanged();
  }
}

void LangObserverList::CompactIfIdle() {
  if (notify_depth_ > 0) return;
  entries_.erase(std::remove(entries_.begin(), entries_.end(), nullptr), entries_.end());
}

LangObserverList* GetLangObserverList() {
  // Never deleted: observers destroyed during static destruction still
  // remove themselves from it.
  static LangObserverList* const list = new LangObserverList;
  return list;
}

}  // namespace LM
