/*
 * Tracks red-dot badges for main-window controls wrapped in "reddotbar" containers. Each bound
 * control gets an Item owned by items_. groups_ indexes member items by owner name, badges_ lists
 * the members, and owners_ lists the summary controls. LoadStates copies states from the
 * CReddotConfig store, and RefreshBars applies them to the bars. OnClick marks the clicked item
 * and its related items as seen, updates the owners, and saves. Click callbacks reach the handler
 * through a weak pointer to self_.
 */
#include "dui/reddot_bar_handler.h"

#include <algorithm>

#include "dui/reddot_config.h"

namespace {

// State 1 shows a badge and 2 records it as seen; SetBarState hides every state other than 1.
constexpr int kShown = 1;
constexpr int kSeen = 2;

bool IsBar(const SOUI::SWindow* window) {
  return window != nullptr && window->IsClass(CReddotBarHandler::kBarClass);
}

}  // namespace

// self_ is shared so that each click callback can keep a weak copy without keeping the handler
// alive.
CReddotBarHandler::CReddotBarHandler(SOUI::SHostWnd* host, CReddotConfig* store)
    : host_(host), store_(store), self_(std::make_shared<CReddotBarHandler*>(this)) {}

CReddotBarHandler::~CReddotBarHandler() {
  // A list arriving later must not reach a handler that is gone.
  if (Store()->GetHandler() == this) Store()->SetHandler(nullptr);
  *self_ = nullptr;
}

// Resolved on each call, so a null store_ always means the singleton.
CReddotConfig* CReddotBarHandler::Store() const {
  return store_ ? store_ : CReddotConfig::Instance();
}

void CReddotBarHandler::SetBarState(SOUI::SWindow* bar, int state) {
  if (bar) bar->SetAttribute(L"reddotState", state == kShown ? L"1" : L"0", FALSE);
}

void CReddotBarHandler::BindControls(SOUI::SWindow* root) {
  root_ = root;
  // The menu button goes into the "null" group; RefreshBars never shows an owner badge for that
  // group.
  Bind(L"btn_menu", kNoOwner);
  Bind(L"btn_auxtool", L"btn_toolbox");
}

bool CReddotBarHandler::Bind(const std::wstring& name, const std::wstring& owner) {
  if (name.empty() || !root_) return false;
  SOUI::SWindow* control = root_->FindChildByName(name);
  bool result = false;
  // An already-bound control is skipped, but a missing owner is still bound below.
  if (!IsBound(control)) result = BindControl(control, owner, &CReddotBarHandler::AddRelation);
  // The owner control is bound once, through AddToOwners, so it enters owners_ only and not
  // groups_ or badges_.
  if (owner != kNoOwner && !FindOwner(owner)) {
    BindControl(root_->FindChildByName(owner), kNoOwner, &CReddotBarHandler::AddToOwners);
  }
  return result;
}

bool CReddotBarHandler::BindControl(SOUI::SWindow* control, const std::wstring& owner,
                                    AddItem add) {
  if (!control) return false;
  SOUI::SWindow* bar = control->GetParent();
  if (!IsBar(bar)) return false;
  bar->SetName(L"redbar_" + control->GetName());
  // The subscription keeps only a weak copy; after destruction the lock yields nothing and the
  // click returns false.
  std::weak_ptr<CReddotBarHandler*> self = self_;
  control->subscribeEvent(SOUI::EVT_CMD, [self](SOUI::EventArgs* event) {
    const std::shared_ptr<CReddotBarHandler*> alive = self.lock();
    return alive && *alive && (*alive)->OnClick(event);
  });
  // groups_, owners_ and badges_ hold raw pointers into items_; items are never removed while the
  // handler lives.
  auto item = std::make_unique<Item>();
  item->control = control;
  item->name = control->GetName();
  item->bar = bar;
  items_.push_back(std::move(item));
  // The item stays in items_ whatever `add` returns.
  if (add) (this->*add)(owner, items_.back().get());
  // A new bar starts hidden until RefreshBars.
  bar->SetAttribute(L"reddotState", L"0", FALSE);
  return true;
}

int CReddotBarHandler::AddRelation(const std::wstring& owner, Item* item) {
  if (owner.empty() || !item) return -1;
  groups_[owner].push_back(item);
  badges_.push_back(item);
  return 0;
}

int CReddotBarHandler::AddToOwners(const std::wstring&, Item* item) {
  if (!item) return -1;
  owners_.push_back(item);
  return 0;
}

bool CReddotBarHandler::IsBound(const SOUI::SWindow* control) const {
  // Items of destroyed controls hold null; no control is not bound.
  if (!control) return false;
  // Only group members are searched, not owners. A destroyed control reads null and cannot equal
  // the non-null `control`.
  for (const auto& [owner, items] : groups_) {
    for (const Item* item : items) {
      if (item->control == control) return true;
    }
  }
  return false;
}

CReddotBarHandler::Item* CReddotBarHandler::FindOwner(const std::wstring& name) const {
  for (Item* item : owners_) {
    if (item->name == name) return item;
  }
  return nullptr;
}

// Returns the first item with a matching name.
CReddotBarHandler::Item* CReddotBarHandler::FindBadge(const std::wstring& name) const {
  for (Item* item : badges_) {
    if (item->name == name) return item;
  }
  return nullptr;
}

void CReddotBarHandler::LoadStates() {
  CReddotConfig* store = Store();
  for (const auto& [owner, items] : groups_) {
    for (Item* item : items) {
      // GetState gives 0 for a name not in the list, which hides the badge.
      item->state = store->GetState(item->name);
      std::vector<std::wstring> related;
      // Related badges take this item's state. groups_ is walked by owner name, then in bind
      // order, so a badge named by two items ends with the later item's state.
      if (!store->GetRelated(item->name, related)) continue;
      for (const std::wstring& name : related) {
        Item* badge = FindBadge(name);
        if (badge && badge->bar) badge->state = item->state;
      }
    }
  }
}

void CReddotBarHandler::RefreshBars() {
  for (const auto& [owner, items] : groups_) {
    int shown = 0;
    for (Item* item : items) {
      SetBarState(item->bar, item->state);
      if (item->state == kShown) ++shown;
    }
    // For example, group "btn_toolbox" holding btn_auxtool in state 1 gives shown = 1, so the
    // toolbox button's bar is set to 1. This loop only ever shows owner badges; it never hides
    // them.
    if (shown > 0 && !owner.empty() && owner != kNoOwner && root_) {
      ShowOwnerBadge(root_->FindChildByName(owner), kShown);
    }
  }
}

bool CReddotBarHandler::ShowOwnerBadge(SOUI::SWindow* control, int state) {
  SOUI::SWindow* bar = control ? control->GetParent() : nullptr;
  if (!IsBar(bar)) return false;
  SetBarState(bar, state);
  return true;
}

bool CReddotBarHandler::OnClick(SOUI::EventArgs* event) {
  // An event without a window sender is not handled.
  auto* sender = event ? dynamic_cast<SOUI::SWindow*>(event->sender) : nullptr;
  if (!sender) return false;
  const std::wstring name = sender->GetName();
  CReddotConfig* store = Store();
  // A clicked owner marks only itself; its group members keep their states.
  if (Item* owner = FindOwner(name)) {
    owner->state = kSeen;
    ShowOwnerBadge(sender, kSeen);
    store->SetValue(name, kSeen);
  } else {
    if (Item* badge = FindBadge(name)) {
      badge->state = kSeen;
      SetBarState(badge->bar, kSeen);
      store->SetValue(name, kSeen);
    }
    std::vector<std::wstring> related;
    store->GetRelated(name, related);
    for (const std::wstring& other : related) {
      Item* badge = FindBadge(other);
      if (!badge || !badge->bar) continue;
      badge->state = kSeen;
      SetBarState(badge->bar, kSeen);
      store->SetValue(badge->name, kSeen);
    }
  }
  // Runs before Save so that owner states changed by this click are written too.
  UpdateOwners();
  store->Save();
  return false;
}

void CReddotBarHandler::UpdateOwners() {
  for (Item* owner : owners_) {
    const auto group = groups_.find(owner->name);
    if (group == groups_.end()) continue;
    // A group always has at least one item, because its entry is created only by a push_back.
    const bool allSeen = std::all_of(group->second.begin(), group->second.end(),
                                     [](const Item* item) { return item->state == kSeen; });
    if (!allSeen) continue;
    // For example, clicking btn_auxtool sets it to 2, which makes the "btn_toolbox" group all
    // seen, so the toolbox owner is hidden and its value stored.
    owner->state = kSeen;
    SetBarState(owner->bar, kSeen);
    Store()->SetValue(owner->name, kSeen);
  }
}
