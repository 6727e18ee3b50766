/*
 * Builds and edits pop-up menus over QMenu: LoadMenu reads an XML element and AddItems recursively
 * turns item and separator elements into QActions, wrapping each nested QMenu in a child SMenu
 * kept in subMenus_ that never owns it. Item ids live in each action's data, so FindAction
 * searches this level and then every wrapper, or indexes the top level by position, and every
 * editing call finds its item through it. TrackPopupMenu runs QMenu's blocking exec, recording the
 * menu for EndMenu, and a test picker can replace the popup entirely.
 */
#include "platform/soui/s_menu.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QScreen>

#include "platform/soui/s_application.h"
#include "platform/soui/s_menu_wnd.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {
namespace {

constexpr COLORREF kDefaultDisabled = RGBA(160, 160, 160, 255);

// The menu being tracked, for EndMenu.
QPointer<QMenu> g_tracked;
// While non-empty, TrackPopupMenu calls this instead of showing any menu; it is process-wide and
// set by SetPickerForTesting.
SMenu::Picker g_picker;

// An item's own text when it must not be read as a caption with shortcut
// marks; GetMenuString gives it back as it was.
constexpr const char* kPlainText = "lmPlainText";

// The element name matches either spelling without case, so "MenuSep" is read as a separator.
bool IsElement(const pugi::xml_node& node, const char* a, const char* b) {
  return EqualsNoCase(Utf8ToWide(node.name()), Utf8ToWide(a)) ||
         EqualsNoCase(Utf8ToWide(node.name()), Utf8ToWide(b));
}

// Attribute names compare without case; a missing attribute and an empty one both give an empty
// string, so callers treat empty as absent.
std::wstring Attr(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_attribute attr : node.attributes())
    if (EqualsNoCase(Utf8ToWide(attr.name()), Utf8ToWide(name))) return Utf8ToWide(attr.value());
  return {};
}

}  // namespace

// The default menu owns a fresh SMenuWnd, and its palette takes the disabled colour at once so
// items loaded later show it.
SMenu::SMenu() : menu_(new SMenuWnd), disabledColor_(kDefaultDisabled) {
  ApplyDisabledColor(menu_, disabledColor_);
}

// Wraps a QMenu that belongs to its Qt parent; owned_ false keeps the destructor from deleting it.
SMenu::SMenu(QMenu* menu, COLORREF disabledColor)
    : menu_(menu), owned_(false), disabledColor_(disabledColor) {}

SMenu::~SMenu() {
  subMenus_.clear();
  // QPointer is null once the QMenu was destroyed elsewhere, so the delete is skipped then;
  // sub-menu widgets go with their Qt parent.
  if (owned_ && menu_) delete menu_.data();
}

void SMenu::ApplyDisabledColor(QMenu* menu, COLORREF color) {
  // Through the palette, not a style sheet: an item's own colour
  // (SMenuWnd::initStyleOption) must be able to override it.
  QColor c = SRenderTarget::ToQColor(color);
  QPalette palette = menu->palette();
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, c);
  menu->setPalette(palette);
}

BOOL SMenu::LoadMenu(const std::wstring& resId) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return FALSE;
  pugi::xml_document doc;
  // A colon marks a typed id, tried once as given; a bare name such as "main" tries "SMENU:main"
  // and then "LAYOUT:main".
  bool typed = resId.find(L':') != std::wstring::npos;
  if (!app->LoadXmlDocment(doc, typed ? resId : L"SMENU:" + resId) &&
      (typed || !app->LoadXmlDocment(doc, L"LAYOUT:" + resId)))
    return FALSE;
  return LoadMenu(doc.document_element());
}

BOOL SMenu::LoadMenu(pugi::xml_node menu) {
  // Also fails when the wrapped QMenu no longer exists.
  if (!menu || !menu_) return FALSE;
  std::wstring color = Attr(menu, "colorTextDisable");
  if (!color.empty()) {
    disabledColor_ = SApplication::ColorFromValue(color);
    ApplyDisabledColor(menu_, disabledColor_);
  }
  // Clearing actions and wrappers together keeps subMenus_ in step with the QMenu; a reload
  // replaces every item.
  menu_->clear();
  subMenus_.clear();
  AddItems(menu_, menu);
  return TRUE;
}

void SMenu::AddItems(QMenu* menu, pugi::xml_node node) {
  // One exclusive group per menu level, made on the first radio item, so all radio items at that
  // level exclude each other even across separators.
  QActionGroup* radios = nullptr;
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (IsElement(child, "sep", "menuSep")) {
      menu->addSeparator();
      continue;
    }
    if (!IsElement(child, "item", "menuItem")) continue;
    std::wstring text = Attr(child, "text");
    // Without a "text" attribute the trimmed element text is the caption; either way it then goes
    // through string-reference resolution.
    if (text.empty()) text = TrimBlanks(Utf8ToWide(child.child_value()));
    text = SApplication::StringFromValue(text);
    bool hasChildren = false;
    // Only an item child makes a sub-menu; an item holding just a separator child stays a plain
    // item.
    for (pugi::xml_node inner : child.children())
      if (IsElement(inner, "item", "menuItem")) hasChildren = true;
    QAction* action;
    if (hasChildren) {
      // Parented to this level's menu so Qt deletes it with that menu. Because the recursion runs
      // on this object, wrappers for every depth land in this menu's subMenus_, and the child
      // wrapper's own list stays empty.
      auto* sub = new SMenuWnd(menu);
      sub->setTitle(ToQString(text));
      ApplyDisabledColor(sub, disabledColor_);
      AddItems(sub, child);
      action = menu->addMenu(sub);
      subMenus_.push_back(std::unique_ptr<SMenu>(new SMenu(sub, disabledColor_)));
    } else {
      action = menu->addAction(ToQString(text));
    }
    // A sub-menu's item keeps its id too, so it can be found and changed.
    if (!hasChildren || !Attr(child, "id").empty())
      action->setData(static_cast<uint>(IntFromString(Attr(child, "id"))));
    std::wstring check = Attr(child, "check"), enable = Attr(child, "enable"),
                 disable = Attr(child, "disable"), radio = Attr(child, "radio");
    // A radio item becomes checkable even without "check" and starts unchecked; "check" alone
    // makes an item checkable with the given state.
    if (!check.empty() || (!radio.empty() && BoolFromString(radio))) {
      action->setCheckable(true);
      action->setChecked(!check.empty() && BoolFromString(check));
    }
    if (!radio.empty() && BoolFromString(radio)) {
      if (!radios) radios = new QActionGroup(menu);
      radios->addAction(action);
    }
    // When both appear, "disable" is applied last and wins: enable="1" disable="1" leaves the item
    // disabled.
    if (!enable.empty()) action->setEnabled(BoolFromString(enable));
    if (!disable.empty()) action->setEnabled(!BoolFromString(disable));
    std::wstring color = Attr(child, "colorTextDisable");
    // On a sub-menu item the colour goes onto its sub-menu's palette, reaching the items inside;
    // on a plain item it is stored on the action for SMenuWnd, with the source text for
    // GetItemAttribute.
    if (!color.empty() && hasChildren) ApplyDisabledColor(action->menu(), SApplication::ColorFromValue(color));
    else if (!color.empty()) SMenuWnd::SetItemDisabledColor(action, SApplication::ColorFromValue(color), color);
  }
}

UINT SMenu::TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT*) {
  // The picker's return stands for the chosen id and follows the same return and WM_COMMAND rules
  // as a real choice.
  if (g_picker) {
    const UINT picked = g_picker(*this);
    if (flags & TPM_RETURNCMD) return picked;
    if (picked && owner) ::PostMessage(owner, WM_COMMAND, picked, 0);
    return picked ? TRUE : FALSE;
  }
  // An empty or destroyed menu shows nothing and returns 0.
  if (!menu_ || menu_->actions().isEmpty()) return 0;
  QSize size = menu_->sizeHint();
  QPoint at(x, y);
  // Alignment shifts the top-left by the size hint: TPM_RIGHTALIGN at x 500 with a 200-wide menu
  // shows it from x 300; the vertical flags do the same with the height.
  if (flags & TPM_RIGHTALIGN) at.rx() -= size.width();
  else if (flags & TPM_CENTERALIGN) at.rx() -= size.width() / 2;
  if (flags & TPM_BOTTOMALIGN) at.ry() -= size.height();
  else if (flags & TPM_VCENTERALIGN) at.ry() -= size.height() / 2;
  // exec blocks in a nested event loop; g_tracked lets EndMenu, called from inside that loop,
  // close this menu, and is cleared once exec returns.
  g_tracked = menu_;
  QAction* chosen = menu_->exec(at);
  g_tracked = nullptr;
  // A dismissal or a choice of a sub-menu entry yields 0.
  UINT id = chosen && !chosen->menu() ? chosen->data().toUInt() : 0;
  if (flags & TPM_RETURNCMD) return id;
  // Posted rather than sent, so the owner handles the command after this call returns.
  if (id && owner) ::PostMessage(owner, WM_COMMAND, id, 0);
  return id ? TRUE : FALSE;
}

void SMenu::EndMenu() {
  // g_tracked goes null when its menu is destroyed; without one, whatever popup is active is
  // closed instead.
  if (g_tracked) g_tracked->close();
  else if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

QAction* SMenu::FindAction(UINT idOrPos, UINT flags) const {
  if (!menu_) return nullptr;
  QList<QAction*> actions = menu_->actions();
  // By position only this menu's own level is indexed; out of range gives null.
  if (flags & MF_BYPOSITION) {
    return idOrPos < static_cast<UINT>(actions.size()) ? actions[static_cast<int>(idOrPos)]
                                                         : nullptr;
  }
  // By id this level is searched first, then each wrapper in order, so the first match wins when
  // ids repeat; separators and actions without an id are skipped.
  for (QAction* action : actions) {
    if (!action->isSeparator() && action->data().isValid() && action->data().toUInt() == idOrPos)
      return action;
  }
  for (const auto& sub : subMenus_) {
    if (QAction* found = sub->FindAction(idOrPos, flags)) return found;
  }
  return nullptr;
}

BOOL SMenu::CheckMenuItem(UINT idOrPos, UINT flags) {
  QAction* action = FindAction(idOrPos, flags);
  if (!action) return FALSE;
  action->setCheckable(true);
  // The found action always becomes checkable, and flags lacking MF_CHECKED uncheck it.
  action->setChecked((flags & MF_CHECKED) != 0);
  return TRUE;
}

BOOL SMenu::EnableMenuItem(UINT idOrPos, UINT flags) {
  QAction* action = FindAction(idOrPos, flags);
  if (!action) return FALSE;
  // Either MF_GRAYED or MF_DISABLED disables; neither enables.
  action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  return TRUE;
}

UINT SMenu::GetMenuState(UINT idOrPos, UINT flags) const {
  QAction* action = FindAction(idOrPos, flags);
  // All bits set marks an unknown item, apart from a valid state of 0.
  if (!action) return static_cast<UINT>(-1);
  UINT state = 0;
  if (!action->isEnabled()) state |= MF_GRAYED;
  if (action->isChecked()) state |= MF_CHECKED;
  if (action->isSeparator()) state |= MF_SEPARATOR;
  if (action->menu()) state |= MF_POPUP;
  return state;
}

BOOL SMenu::InsertMenu(UINT position, UINT flags, std::uintptr_t idNew, const std::wstring& text) {
  if (!menu_) return FALSE;
  QAction* before = nullptr;
  // Position -1 appends: before stays null and insertAction adds at the end.
  if (position != static_cast<UINT>(-1)) {
    before = FindAction(position, flags);
    if (!before) return FALSE;
  }
  QAction* action;
  if (flags & MF_SEPARATOR) {
    action = new QAction(menu_);
    action->setSeparator(true);
  } else if (flags & MF_POPUP) {
    // For MF_POPUP idNew carries an SMenu pointer; its actions move into a new sub-menu and its
    // wrappers go to the new holder.
    auto* source = reinterpret_cast<SMenu*>(idNew);
    if (!source || !source->menu_) return FALSE;
    auto* sub = new SMenuWnd(menu_);
    sub->setTitle(ToQString(SApplication::StringFromValue(text)));
    ApplyDisabledColor(sub, disabledColor_);
    for (QAction* moved : source->menu_->actions()) {
      moved->setParent(sub);  // outlives the menu it came from
      sub->addAction(moved);
    }
    // The sub-menu's own menu action is inserted, so the new entry opens it; it carries no id.
    action = sub->menuAction();
    auto holder = std::unique_ptr<SMenu>(new SMenu(sub, disabledColor_));
    holder->subMenus_ = std::move(source->subMenus_);
    subMenus_.push_back(std::move(holder));
  } else {
    action = new QAction(ToQString(SApplication::StringFromValue(text)), menu_);
    action->setData(static_cast<uint>(idNew));
  }
  // By id the item may sit in a sub-menu: the new one goes beside it there.
  QMenu* target = menu_.data();
  // The last QMenu among the widgets showing the found action becomes the target.
  if (before) {
    for (QObject* owner : before->associatedObjects())
      if (auto* m = qobject_cast<QMenu*>(owner)) target = m;
  }
  target->insertAction(before, action);
  // Enabled state and check are applied to every kind of new entry, separators and sub-menu
  // entries too.
  action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  if (flags & MF_CHECKED) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  return TRUE;
}

BOOL SMenu::ModifyMenuString(UINT idOrPos, UINT flags, const std::wstring& text) {
  QAction* action = FindAction(idOrPos, flags);
  if (!action) return FALSE;
  // The text is resolved as a string reference, as the layout's captions are.
  action->setText(ToQString(SApplication::StringFromValue(text)));
  return TRUE;
}

BOOL SMenu::DeleteMenu(UINT idOrPos, UINT flags) {
  QAction* action = FindAction(idOrPos, flags);
  if (!action) return FALSE;
  // Only this menu's own wrapper list is searched for the sub-menu's wrapper.
  if (QMenu* sub = action->menu()) {
    subMenus_.erase(std::remove_if(subMenus_.begin(), subMenus_.end(),
                                   [&](const auto& m) { return m->menu_ == sub; }),
                    subMenus_.end());
  }
  // Removing the action from every widget showing it lets deletion by id work inside sub-menus.
  for (QObject* owner : action->associatedObjects())
    if (auto* widget = qobject_cast<QWidget*>(owner)) widget->removeAction(action);
  // deleteLater defers deletion to the event loop, so the action stays valid until the current
  // event finishes; sub-menu entries are left to their menus.
  if (action->parent() != nullptr && !action->menu()) action->deleteLater();
  return TRUE;
}

SMenu* SMenu::GetSubMenu(int position) {
  // A plain entry, or a sub-menu with no wrapper in this menu's list, gives null.
  if (!menu_ || position < 0 || position >= menu_->actions().size()) return nullptr;
  QMenu* sub = menu_->actions()[position]->menu();
  for (const auto& m : subMenus_)
    if (m->menu_ == sub) return m.get();
  return nullptr;
}

int SMenu::GetMenuItemCount() const { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }

UINT SMenu::GetMenuItemID(int position) const {
  if (!menu_ || position < 0 || position >= menu_->actions().size()) return static_cast<UINT>(-1);
  QAction* action = menu_->actions()[position];
  // Sub-menu entries give -1 even when they carry an id; separators give 0.
  if (action->menu()) return static_cast<UINT>(-1);
  return action->isSeparator() ? 0 : action->data().toUInt();
}

std::wstring SMenu::GetMenuString(UINT idOrPos, UINT flags) const {
  QAction* action = FindAction(idOrPos, flags);
  if (!action) return {};
  // Items from AppendPlainItem keep their unescaped text in a property; others return the shown
  // text, "&" marks included.
  const QVariant plain = action->property(kPlainText);
  return FromQString(plain.isValid() ? plain.toString() : action->text());
}

void SMenu::SetPickerForTesting(Picker picker) { g_picker = std::move(picker); }

// Only by id; names match without case, and "colorTextDisable" stores the colour with its source
// text.
BOOL SMenu::SetItemAttribute(UINT id, const std::wstring& name, const std::wstring& value) {
  QAction* action = FindAction(id, MF_BYCOMMAND);
  if (!action) return FALSE;
  if (EqualsNoCase(name, L"enable")) {
    action->setEnabled(BoolFromString(value));
  } else if (EqualsNoCase(name, L"disable")) {
    action->setEnabled(!BoolFromString(value));
  } else if (EqualsNoCase(name, L"check")) {
    action->setCheckable(true);
    action->setChecked(BoolFromString(value));
  } else if (EqualsNoCase(name, L"colorTextDisable")) {
    SMenuWnd::SetItemDisabledColor(action, SApplication::ColorFromValue(value), value);
  } else {
    return FALSE;
  }
  return TRUE;
}

std::wstring SMenu::GetItemAttribute(UINT id, const std::wstring& name) const {
  QAction* action = FindAction(id, MF_BYCOMMAND);
  if (!action) return {};
  // Reports the current state, so "enable" and "disable" always read as opposites.
  if (EqualsNoCase(name, L"enable")) return action->isEnabled() ? L"1" : L"0";
  if (EqualsNoCase(name, L"disable")) return action->isEnabled() ? L"0" : L"1";
  if (EqualsNoCase(name, L"check")) return action->isChecked() ? L"1" : L"0";
  if (EqualsNoCase(name, L"colorTextDisable")) return SMenuWnd::ItemDisabledColorText(action);
  return {};
}

// Depth-first over the wrapper tree, checking each wrapper before its children.
SMenu* SMenu::HolderOf(QMenu* menu) {
  for (const auto& sub : subMenus_) {
    if (sub->menu_ == menu) return sub.get();
    if (SMenu* inner = sub->HolderOf(menu)) return inner;
  }
  return nullptr;
}

SMenu* SMenu::ItemSubMenu(UINT id) {
  QAction* action = FindAction(id, MF_BYCOMMAND);
  if (!action || action->isSeparator()) return nullptr;
  // An item that already opens a sub-menu gives that sub-menu's wrapper, or null when no wrapper
  // holds it.
  if (QMenu* existing = action->menu()) return HolderOf(existing);
  QMenu* parent = menu_.data();
  // The new sub-menu is parented to the last QMenu showing the item, so it is destroyed with that
  // menu.
  for (QObject* owner : action->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(owner)) parent = m;
  auto* sub = new SMenuWnd(parent);
  sub->setTitle(action->text());
  ApplyDisabledColor(sub, disabledColor_);
  // The action keeps its stored id, so the item can still be found by id; the wrapper is held by
  // this menu whatever level the item sits in.
  action->setMenu(sub);
  subMenus_.push_back(std::unique_ptr<SMenu>(new SMenu(sub, disabledColor_)));
  return subMenus_.back().get();
}

BOOL SMenu::AppendPlainItem(UINT id, const std::wstring& text) {
  if (!menu_) return FALSE;
  const QString plain = ToQString(text);
  QString shown = plain;
  // Each "&" is doubled so Qt shows it literally: "A&B" displays as A&B with no shortcut, while
  // the property keeps the text as given.
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  auto* action = new QAction(shown, menu_);
  action->setData(static_cast<uint>(id));
  action->setProperty(kPlainText, plain);
  menu_->addAction(action);
  return TRUE;
}

void SMenu::RemoveAllItems() {
  if (!menu_) return;
  // Wrappers go first; clear then removes the actions, deleting those the menu owns.
  subMenus_.clear();
  menu_->clear();
}

}  // namespace SOUI
