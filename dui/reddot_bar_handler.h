#pragma once
// The badge handler: binds main-window controls that sit inside "reddotbar"
// containers (SOUI::SRedDotBar) to the items of the red-dot store, shows or
// hides their badges, and records a click so that the badge stays hidden
// afterwards. A control bound with an owner name belongs to that owner's
// group; the owner control carries a summary badge for its group. UI thread
// only; the main window makes one with itself and destroys it with itself.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/soui/s_window.h"

namespace SOUI {
class SHostWnd;
}

class CReddotConfig;

class CReddotBarHandler {
 public:
  // The owner name of controls without an owner.
  static constexpr const wchar_t* kNoOwner = L"null";
  static constexpr const wchar_t* kBarClass = L"reddotbar";

  struct Item {
    // Gone with their windows: a control destroyed while bound reads null.
    QPointer<SOUI::SWindow> control;
    std::wstring name;
    QPointer<SOUI::SWindow> bar;
    std::int32_t state = 0;
  };
  using AddItem = int (CReddotBarHandler::*)(const std::wstring& owner, Item* item);

  // `store` null means CReddotConfig::Instance().
  explicit CReddotBarHandler(SOUI::SHostWnd* host, CReddotConfig* store = nullptr);
  virtual ~CReddotBarHandler();
  CReddotBarHandler(const CReddotBarHandler&) = delete;
  CReddotBarHandler& operator=(const CReddotBarHandler&) = delete;

  SOUI::SHostWnd* GetHost() const { return host_; }

  // Keeps the root and binds the main window's badges: the menu button
  // alone, the tool button under the toolbox button.
  void BindControls(SOUI::SWindow* root);
  // Binds the root's control `name` to the group of `owner` and, unless
  // `owner` is "null" or bound already, the owner's control as an owner.
  // False for an empty name, no root, a control already bound, missing or
  // not inside a "reddotbar".
  bool Bind(const std::wstring& name, const std::wstring& owner);
  // Names the bar "redbar_<control name>", follows the control's clicks,
  // hides the badge and hands the new item to `add`. False without a
  // control or a "reddotbar" parent.
  bool BindControl(SOUI::SWindow* control, const std::wstring& owner, AddItem add);
  // -1 for an empty owner name or no item; 0 when appended.
  int AddRelation(const std::wstring& owner, Item* item);
  bool IsBound(const SOUI::SWindow* control) const;
  // Exact, case-sensitive names.
  Item* FindOwner(const std::wstring& name) const;
  Item* FindBadge(const std::wstring& name) const;

  // Every bound item takes its state from the store; related badges follow.
  void LoadStates();
  // Shows the badges of state 1, hides the others; an owner shows its badge
  // when a badge of its group shows.
  void RefreshBars();
  // A bound control was clicked: it (and its related badges) becomes seen,
  // owners whose whole group is seen follow, and the states are stored.
  // False, so the click goes on to its other handlers.
  bool OnClick(SOUI::EventArgs* event);
  void UpdateOwners();
  // Sets the badge of the control's "reddotbar"; false when it has none.
  bool ShowOwnerBadge(SOUI::SWindow* control, int state);

  const std::map<std::wstring, std::vector<Item*>>& Groups() const { return groups_; }
  const std::vector<Item*>& Owners() const { return owners_; }

 private:
  int AddToOwners(const std::wstring& owner, Item* item);
  CReddotConfig* Store() const;
  static void SetBarState(SOUI::SWindow* bar, int state);

  SOUI::SHostWnd* host_;
  CReddotConfig* store_;
  std::map<std::wstring, std::vector<Item*>> groups_;
  std::vector<Item*> owners_;
  std::vector<Item*> badges_;
  QPointer<SOUI::SWindow> root_;
  std::vector<std::unique_ptr<Item>> items_;
  // Clicks reach the handler only while it lives.
  std::shared_ptr<CReddotBarHandler*> self_;
};
