/*
 * Implements the tile view: the locator maps item indices to grid rectangles in content
 * coordinates, and UpdateVisibleItems gives panels only to the rows meeting the page, keeping a
 * panel whose index and view type are unchanged and otherwise taking one from its type's bin.
 * Mouse messages pass through OnMouseMessage, which applies Ctrl and Shift clicks and the rubber
 * band before handing the rest to the panel under the pointer or holding the capture. The
 * selection lives twice, as the ordered selection_ and the set selected_; every change to the
 * first is followed by SyncSelectedSet or a matching set update, and shown panels carry the check
 * bit. CreateChildren must read a template, which builds the locator, before SetAdapter can
 * succeed. Scroll changes go through SyncScroll, so the band's start and the panels follow the
 * content.
 */
#include "dui/s_tile_view_ex.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QPainter>
#include <QWidget>

#include "dui/s_tile_view_data_set_observer_ex.h"
#include "platform/base/logging.h"
#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/colorref.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Short names for the item-state bits marking a tile selected and hovered.
constexpr DWORD kChecked = WndState_Check;
constexpr DWORD kHover = WndState_Hover;

// A layout's tile sizes stay within what the grid arithmetic can carry.
constexpr float kMaxTileSide = 32767.0f;

// Draws what its owner paints, above the panels.
class BandLayer : public QWidget {
 public:
  BandLayer(QWidget* parent, std::function<void(QPainter*)> paint)
      : QWidget(parent), paint_(std::move(paint)) {
    // Clicks over the band pass through the layer to the view beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The painter's origin is the layer's top left, which PlaceLayers puts at the client area's
    // corner.
    paint_(&painter);
  }

 private:
  std::function<void(QPainter*)> paint_;
};

// GET_X_LPARAM and GET_Y_LPARAM sign-extend, so a point dragged left of or above the view stays
// negative.
QPoint TilePointOf(LPARAM lParam) { return QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }

LPARAM LParamOf(QPoint pt) { return MAKELPARAM(pt.x(), pt.y()); }

// Defaults to 10dp; a value that fails to parse keeps the default, and a parsed one is clamped to
// 0..kMaxTileSide with its unit kept, so "-5dp" gives 0dp.
SLayoutSize TileSize(pugi::xml_node node, const char* name) {
  SLayoutSize size(10.0f, SLayoutSize::Unit::Dp);
  if (pugi::xml_attribute attr = node.attribute(name)) {
    SLayoutSize parsed;
    if (SLayoutSize::Parse(Utf8ToWide(attr.value()), &parsed)) size = parsed;
  }
  return SLayoutSize(std::clamp(size.value(), 0.0f, kMaxTileSide), size.unit());
}

// Rounds toward negative infinity for a positive divisor: FloorDiv(-7, 3) is -((7 + 2) / 3) = -3,
// where -7 / 3 truncates to -2.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Right and middle double clicks are not listed, so they skip OnMouseMessage and go straight to
// the panel base.
bool IsMouseButtonMessage(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The observer is reference-counted and released in the destructor; the viewport and band layer
// are child widgets that die with the view.
STileViewEx::STileViewEx()
    : observer_(new STileViewDataSetObserverEx(this)),
      viewport_(new QWidget(this)),
      bandLayer_(new BandLayer(this, [this](QPainter* painter) { PaintBand(painter); })) {
  // Registered so that subscribers can attach to the two selection events by name.
  GetEventSet()->addEvent(EventLVSelChanging::EventID, EventLVSelChanging::kName);
  GetEventSet()->addEvent(EventLVSelChanged::EventID, EventLVSelChanged::kName);
  setFocusPolicy(Qt::StrongFocus);
  // Mouse events pass through the viewport to the view, which routes them to panels itself.
  viewport_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  // Raised so the band is painted over the panels.
  bandLayer_->raise();
}

STileViewEx::~STileViewEx() {
  if (adapter_) adapter_->unregisterDataSetObserver(observer_);
  // Detach comes before Release, which may drop the last reference, so an adapter still holding
  // the observer calls into nothing.
  observer_->Detach();
  observer_->Release();
  // The panels die with the viewport, a child widget.
}

// ---- attributes and template ----

HRESULT STileViewEx::SetAttribute(const std::wstring& name, const std::wstring& value,
                                  BOOL loading) {
  // Attribute names match regardless of case.
  const std::wstring key = ToLowerAscii(name);
  if (key == L"marginsize") {
    SLayoutSize margin;
    if (!SLayoutSize::Parse(value, &margin)) return E_INVALIDARG;
    // Read only when CreateChildren builds the locator; a later value is not passed to an existing
    // locator.
    marginSize_ = SLayoutSize(std::clamp(margin.value(), 0.0f, kMaxTileSide), margin.unit());
    return AfterAttribute(name, value, loading, S_FALSE);
  }
  if (key == L"wanttab") {
    wantTab_ = IntFromString(value, 0);
    return AfterAttribute(name, value, loading, S_FALSE);
  }
  const HRESULT hr = SPanel::SetAttribute(name, value, loading);
  if (key == L"cursor") {
    // The cursor and tip the base applied are remembered as the view's own, so UpdateCursorAndTip
    // can restore them when no panel supplies one.
    ownCursorSet_ = testAttribute(Qt::WA_SetCursor);
    ownCursor_ = cursor();
  } else if (key == L"tip") {
    ownTip_ = toolTip();
  }
  return hr;
}

// Without a template child the view keeps no locator, shows nothing and SetAdapter later fails; a
// second template replaces the first, since template_ is reset before the copy.
BOOL STileViewEx::CreateChildren(pugi::xml_node node) {
  pugi::xml_node tpl = node.child("template");
  if (!tpl) return TRUE;
  template_.reset();
  template_.append_copy(tpl);
  locator_.Reset(new STileViewItemLocator(TileSize(tpl, "itemHeight"),
                                          TileSize(tpl, "itemWidth"), marginSize_),
                 false);
  // The current adapter, possibly null, is handed to the new locator before the panels are rebuilt
  // by OnDataSetChanged.
  locator_->SetScale(GetScale());
  locator_->SetAdapter(adapter_.get());
  SetWheelLine();
  OnDataSetChanged();
  return TRUE;
}

void STileViewEx::SetWheelLine() {
  // The wheel moves a row at a time; the panel base scales its line itself.
  const int scale = std::max(1, GetScale());
  // The line is divided by the scale so the base can scale it back: a 120 px row at scale 200
  // gives 60. Both max(1, …) guards keep the divisor and the line at least 1.
  const int line = std::max(1, locator_->GetScrollLineSize() * 100 / scale);
  SPanel::SetAttribute(L"lineSize", std::to_wstring(line), TRUE);
}

// ---- adapter and data ----

BOOL STileViewEx::SetAdapter(ILvAdapter* adapter) {
  // No locator means no template was read.
  if (!locator_) return FALSE;
  if (updating_) {
    // Called by the adapter while it fills a panel: the panels being laid
    // out would be destroyed under the view.
    LOG(WARNING) << "tile view: an adapter cannot be set while panels are filled";
    return FALSE;
  }
  if (adapter_) adapter_->unregisterDataSetObserver(observer_);
  // Panels filled by the old adapter cannot be reused for the new one.
  DestroyAllPanels();
  adapter_.Reset(adapter);
  locator_->OnViewWidthChanged(GetClientRect().width());
  locator_->SetAdapter(adapter);
  if (adapter_) {
    // The adapter is initialised from the <template> element before it starts reporting changes.
    adapter_->InitByTemplate(template_.first_child());
    adapter_->registerDataSetObserver(observer_);
  }
  OnDataSetChanged();
  return TRUE;
}

int STileViewEx::ItemCount() const { return locator_ ? locator_->GetCount() : 0; }

int STileViewEx::ClampViewType(int type) {
  // A type the adapter did not announce shares the first bin.
  const int types = adapter_ ? adapter_->getViewTypeCount() : 1;
  // With 3 announced types, 5 and -1 both become 0.
  return type >= 0 && type < types ? type : 0;
}

void STileViewEx::OnDataSetChanged() {
  // Indices past the new last item are dropped: count falling from 10 to 4 removes 7 and 9 but
  // keeps 2. A -1 entry is never removed, as -1 is never above last.
  const int last = ItemCount() - 1;
  selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                  [last](int index) { return index > last; }),
                   selection_.end());
  SyncSelectedSet();
  UpdateScrollBar();
  SyncScroll();
}

void STileViewEx::OnDataSetInvalidated() {
  // Relayout waits for OnPaint, which checks this flag.
  invalidated_ = true;
  Invalidate();
}

void STileViewEx::UpdateScrollBar() {
  if (!locator_) {
    SetScrollRange(0);
    return;
  }
  // The bar takes width from the client area, which may change the count
  // in a row and so the height.
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass sees the client width after the first range showed or hid the bar; the final
    // call leaves the locator at the width that range produced.
    locator_->OnViewWidthChanged(GetClientRect().width());
    SetScrollRange(locator_->GetTotalHeight());
  }
  locator_->OnViewWidthChanged(GetClientRect().width());
}

void STileViewEx::SyncScroll() {
  const int pos = GetScrollPos();
  if (pos != seenScrollPos_) {
    // The band's start is in client coordinates; scrolling down 40 px moves it up 40 so it stays
    // over the same content.
    if (bandActive_) bandStart_.ry() += seenScrollPos_ - pos;
    seenScrollPos_ = pos;
  }
  UpdateVisibleItems();
}

int STileViewEx::SetScrollPos(int pos, BOOL redraw) {
  // Returns GetScrollPos rather than pos, so the caller sees the position actually in effect.
  SPanel::SetScrollPos(pos, redraw);
  SyncScroll();
  return GetScrollPos();
}

void STileViewEx::OnScroll(int code, int pos) {
  SyncScroll();
  SPanel::OnScroll(code, pos);
}

void STileViewEx::OnSize(UINT type, QSize size) {
  // The scroll range is recomputed for the new width before the panels are laid out.
  SPanel::OnSize(type, size);
  UpdateScrollBar();
  SyncScroll();
}

// ---- panels ----

QRect STileViewEx::GetItemViewRect(int index) const {
  // Locator rectangles are in content coordinates: with client top 10, margin 4, item top 100 and
  // scroll 60 the view top is 10 + 4 + 100 - 60 = 54. Without a locator the rectangle is empty.
  if (!locator_) return {};
  const QRect client = GetClientRect();
  const QRect item = locator_->GetItemRect(index);
  return QRect(client.left() + item.left(),
               client.top() + locator_->GetMarginSize() + item.top() - GetScrollPos(),
               item.width(), item.height());
}

SItemPanel* STileViewEx::GetItemPanel(int index) const {
  // A linear walk over at most kMaxVisiblePanels shown panels.
  for (const VisibleItem& item : visible_) {
    if (item.panel->GetItemIndex() == index) return item.panel;
  }
  return nullptr;
}

SItemPanel* STileViewEx::PanelAt(QPoint pt) const {
  // A tile clipped by the client edge is not found outside the client area, so the scroll bar
  // never hits a tile.
  if (!GetClientRect().contains(pt)) return nullptr;
  for (const VisibleItem& item : visible_) {
    if (GetItemViewRect(static_cast<int>(item.panel->GetItemIndex())).contains(pt))
      return item.panel;
  }
  return nullptr;
}

BOOL STileViewEx::OnItemGetRect(SItemPanel* item, QRect& rect) {
  // Binned panels are not in visible_ and report FALSE.
  for (const VisibleItem& shown : visible_) {
    if (shown.panel == item) {
      rect = GetItemViewRect(static_cast<int>(item->GetItemIndex()));
      return TRUE;
    }
  }
  return FALSE;
}

void STileViewEx::OnItemSetCapture(SItemPanel* item, BOOL capture) {
  // While a button is held Qt already sends every mouse event to the view.
  if (capture) capture_ = item;
  else if (capture_ == item) capture_ = nullptr;
}

SItemPanel* STileViewEx::TakePanel(int index, int viewType,
                                   std::unordered_map<int, SItemPanel*>* staying) {
  // A panel already showing this index with the same type is kept as it is.
  if (auto kept = staying->find(index); kept != staying->end()) {
    SItemPanel* panel = kept->second;
    staying->erase(kept);
    return panel;
  }
  auto bin = bins_.find(viewType);
  if (bin != bins_.end() && !bin->second.empty()) {
    SItemPanel* panel = bin->second.front();
    bin->second.pop_front();
    --binned_;
    return panel;
  }
  // New panels live on the viewport, so they are clipped to the client area.
  SItemPanel* panel = SItemPanel::Create(viewport_, pugi::xml_node(), this);
  panel->subscribeEvent(EVT_CMD, [this, panel](EventArgs*) {
    // The index is read when the command fires, so a recycled panel selects the item it now shows,
    // announcing the change.
    SetSelection(static_cast<int>(panel->GetItemIndex()), TRUE);
    return true;
  });
  return panel;
}

void STileViewEx::RecyclePanel(const VisibleItem& item) {
  SItemPanel* panel = item.panel;
  if (panel == hover_) {
    // The hovered panel hears a leave so its hover state does not carry over to its next item.
    panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    hover_ = nullptr;
  }
  if (panel == capture_) capture_ = nullptr;
  // State bits and focus child are cleared so the next item starts unchecked, unhovered and
  // without focus.
  panel->ModifyItemState(0, WndState_Check | WndState_Hover);
  panel->SetFocusChild(nullptr);
  panel->SetVisible(FALSE, FALSE);
  panel->SetItemIndex(-1);
  // An adapter with a new view type for every item would fill the bins
  // with panels that are never taken again.
  if (binned_ >= kMaxVisiblePanels) {
    panel->deleteLater();
    return;
  }
  bins_[item.viewType].push_back(panel);
  ++binned_;
}

void STileViewEx::DestroyAllPanels() {
  // Later, not now: the panel being clicked may be on the stack.
  for (const VisibleItem& item : visible_) {
    // Hidden at once so the panels vanish before their deferred deletion.
    item.panel->hide();
    item.panel->deleteLater();
  }
  for (auto& bin : bins_) {
    for (SItemPanel* panel : bin.second) panel->deleteLater();
  }
  visible_.clear();
  bins_.clear();
  binned_ = 0;
  hover_ = nullptr;
  capture_ = nullptr;
  firstVisible_ = -1;
}

void STileViewEx::PlaceLayers() {
  // Viewport and band layer both cover exactly the client area, in the coordinates of the widget
  // they sit on.
  const QRect client = GetClientRect().translated(-HostOffset());
  viewport_->setGeometry(client);
  bandLayer_->setGeometry(client);
}

void STileViewEx::UpdateVisibleItems() {
  // An adapter may report a change while it fills a panel.
  if (updating_) {
    updateAgain_ = true;
    return;
  }
  // Set for the whole pass; a report arriving during getView only sets updateAgain_, and the loop
  // runs the layout again.
  updating_ = true;
  do {
    updateAgain_ = false;
    PlaceLayers();
    // Without an adapter the count is 0 and every shown panel is recycled.
    const int count = adapter_ ? ItemCount() : 0;
    const int scroll = GetScrollPos();
    // The page's bottom in content coordinates.
    const int bottom = scroll + GetScrollPage();
    const int first = locator_ ? locator_->Position2Item(scroll) : 0;
    const int margin = locator_ ? locator_->GetMarginSize() : 0;
    const int line = locator_ ? locator_->GetItemLineHeight() : 1;
    const int hoverIndex = hover_ ? static_cast<int>(hover_->GetItemIndex()) : -1;
    const QPoint origin = GetClientRect().topLeft();
    struct Wanted {
      int index;
      DWORD state;
      int type;
    };
    std::vector<Wanted> wanted;
    std::unordered_map<int, int> wantedType;
    int position = locator_ ? locator_->Item2Position(first) : 0;
    for (int index = first; index < count; ++index) {
      if (static_cast<int>(wanted.size()) >= kMaxVisiblePanels) break;
      const DWORD state =
          (IsItemSelected(index) ? kChecked : 0) | (index == hoverIndex ? kHover : 0);
      wanted.push_back({index, state, ClampViewType(adapter_->getItemViewType(index, state))});
      wantedType[index] = wanted.back().type;
      if (locator_->IsLastInRow(index)) {
        position += line;
        if (std::int64_t{position} + margin >= bottom) break;
      }
    }
    // Panels that leave go to their bins first, so that the items coming
    // in take them instead of new ones.
    std::vector<VisibleItem> old;
    old.swap(visible_);
    // Every panel placed here has its index in wanted, so the loop below takes each one back out.
    std::unordered_map<int, SItemPanel*> staying;
    for (const VisibleItem& item : old) {
      const int index = static_cast<int>(item.panel->GetItemIndex());
      auto type = wantedType.find(index);
      // A tile whose type changed, for instance on becoming selected, is recycled and gets a panel
      // of the new type.
      if (type != wantedType.end() && type->second == item.viewType) staying[index] = item.panel;
      else RecyclePanel(item);
    }
    for (const Wanted& w : wanted) {
      SItemPanel* panel = TakePanel(w.index, w.type, &staying);
      visible_.push_back({panel, w.type});
      panel->SetItemIndex(w.index);
      // Geometry is relative to the viewport, whose origin is the client corner.
      panel->setGeometry(GetItemViewRect(w.index).translated(-origin));
      panel->SetVisible(TRUE, FALSE);
      // Sets the wanted bits and clears whichever of checked and hover are not wanted.
      panel->ModifyItemState(w.state, (kChecked | kHover) & ~w.state);
      // The adapter fills the panel; a change it reports from here is caught by the updating_
      // guard.
      adapter_->getView(w.index, panel, template_.first_child());
      // A newly created panel has not received the colorize message the others got.
      if (colorize_) panel->SDispatchMessage(UM_SETCOLORIZE, colorize_);
      panel->UpdateChildrenPosition();
      panel->Invalidate();
    }
    // -1 when no panel is shown.
    firstVisible_ = visible_.empty() ? -1 : first;
  } while (updateAgain_);
  updating_ = false;
}

void STileViewEx::OnDestroy() {
  // The observer is unregistered and the band timer stopped before the panels go, so neither
  // reaches a panel being torn down.
  if (adapter_) adapter_->unregisterDataSetObserver(observer_);
  KillTimer(kBandTimerId);
  DestroyAllPanels();
  SPanel::OnDestroy();
}

// ---- selection ----

int STileViewEx::GetCurrentItem() const { return selection_.empty() ? -1 : selection_.back(); }

bool STileViewEx::IsItemSelected(int index) const {
  // A negative index is never selected, though selection_ may hold -1 for "nothing".
  return index >= 0 && selected_.count(index) > 0;
}

void STileViewEx::SyncSelectedSet() {
  selected_.clear();
  selected_.insert(selection_.begin(), selection_.end());
}

void STileViewEx::CheckVisible() {
  for (const VisibleItem& item : visible_) {
    const bool on = IsItemSelected(static_cast<int>(item.panel->GetItemIndex()));
    // Sets or clears only the check bit on each shown panel.
    item.panel->ModifyItemState(on ? kChecked : 0, on ? 0 : kChecked);
  }
}

void STileViewEx::SetSelection(int index, BOOL notify) {
  // An index past the last item is ignored entirely; any negative index means "nothing" and is
  // stored as -1.
  if (index >= ItemCount()) return;
  if (index < 0) index = -1;
  const int old = GetCurrentItem();
  if (notify) {
    EventLVSelChanging changing(this);
    changing.iOldSel = old;
    changing.iNewSel = index;
    // The changing event fires even when the index is already current, so a subscriber may cancel
    // that too.
    FireEvent(changing);
    if (changing.bCancel) return;
  }
  // Selecting the current item keeps a multiple selection as it is: with {2, 5, 7},
  // SetSelection(7) changes nothing.
  if (index == old) return;
  // Only shown panels carry a check: walk those, not a selection that may
  // hold a great many items.
  for (const VisibleItem& item : visible_) {
    if (item.panel->IsChecked()) {
      item.panel->ModifyItemState(0, WndState_Check);
      item.panel->SetFocusChild(nullptr);
    }
  }
  // Nothing selected leaves selection_ as {-1}, so GetCurrentItem returns -1.
  selection_.assign(1, index);
  SyncSelectedSet();
  if (SItemPanel* panel = GetItemPanel(index)) panel->ModifyItemState(WndState_Check, 0);
  if (notify) {
    EventLVSelChanged changed(this);
    changed.iOldSel = old;
    changed.iNewSel = index;
    FireEvent(changed);
  }
}

void STileViewEx::ShiftSelect(int index) {
  const int current = GetCurrentItem();
  // Without a current item there is no range to extend.
  if (current < 0) return;
  const int low = std::min(current, index);
  const int high = std::max(current, index);
  // A range reaching kMaxSelection items is refused whole, leaving the selection unchanged.
  if (high - low >= kMaxSelection) {
    LOG(WARNING) << "tile view: a range of " << high - low + 1 << " items is not selected";
    return;
  }
  selection_.clear();
  // Stored ascending, so the current item becomes the range's high end: from current 8,
  // Shift+click on 3 gives 3..8 with 8 current, and on 12 gives 8..12 with 12 current.
  for (int i = low; i <= high; ++i) selection_.push_back(i);
  SyncSelectedSet();
  CheckVisible();
}

void STileViewEx::CtrlToggle(int index) {
  // Toggles without firing events; removing the last entry makes the previous one current.
  auto found = std::find(selection_.begin(), selection_.end(), index);
  const bool add = found == selection_.end();
  if (add) {
    // "Nothing selected" is no entry to keep beside a real one.
    selection_.erase(std::remove(selection_.begin(), selection_.end(), -1), selection_.end());
    selection_.push_back(index);
    selected_.insert(index);
  } else {
    selection_.erase(found);
    selected_.erase(index);
  }
  if (SItemPanel* panel = GetItemPanel(index))
    panel->ModifyItemState(add ? kChecked : 0, add ? 0 : kChecked);
}

void STileViewEx::EnsureVisible(int index) {
  if (!locator_ || index < 0 || index >= ItemCount()) return;
  const QRect item = GetItemViewRect(index);
  const int scroll = GetScrollPos();
  // The item's rectangle back in content coordinates.
  const int top = item.top() - GetClientRect().top() + scroll;
  const int bottom = top + item.height();
  // Scrolls as little as needed, the top taking priority: content top 500, height 100, scroll 0,
  // page 400 gives bottom 600 > 400, so the scroll goes to 200.
  if (top < scroll) SetScrollPos(top);
  else if (bottom > scroll + GetScrollPage()) SetScrollPos(bottom - GetScrollPage());
}

// ---- mouse ----

void STileViewEx::SetHover(SItemPanel* panel, WPARAM flags, QPoint pt) {
  // Moves within the same tile send no repeated hover.
  if (panel == hover_) return;
  if (SItemPanel* old = hover_) {
    hover_ = nullptr;
    old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    old->ModifyItemState(0, WndState_Hover);
  }
  hover_ = panel;
  if (panel) {
    panel->ModifyItemState(WndState_Hover, 0);
    const QPoint rel = pt - panel->GetItemRect().topLeft();
    panel->DoFrameEvent(WM_MOUSEHOVER, flags, LParamOf(rel));
  }
}

void STileViewEx::UpdateCursorAndTip() {
  // The panel holding the capture wins over the hovered one, so the cursor stays the same during a
  // drag.
  SItemPanel* source = capture_ ? capture_ : hover_;
  const QWidget* cursorFrom = nullptr;
  QString tip;
  if (source) {
    SWindow* at = source->GetHoverChild() ? source->GetHoverChild() : source;
    // The nearest window up to the panel that sets one.
    for (SWindow* w = at; w; w = w == source ? nullptr : w->GetParent()) {
      if (!cursorFrom && w->testAttribute(Qt::WA_SetCursor)) cursorFrom = w;
      if (tip.isEmpty()) tip = w->toolTip();
    }
  }
  // Falls back to the cursor and tip recorded by SetAttribute.
  if (cursorFrom) setCursor(cursorFrom->cursor());
  else if (ownCursorSet_) setCursor(ownCursor_);
  else unsetCursor();
  setToolTip(tip.isEmpty() ? ownTip_ : tip);
}

QRect STileViewEx::BandRect() const {
  // Normalises the two corners, whichever way the band was dragged.
  return QRect(QPoint(std::min(bandStart_.x(), bandEnd_.x()), std::min(bandStart_.y(), bandEnd_.y())),
               QPoint(std::max(bandStart_.x(), bandEnd_.x()), std::max(bandStart_.y(), bandEnd_.y())));
}

void STileViewEx::UpdateBand(QPoint end) {
  bandEnd_ = end;
  const QRect band = BandRect();
  // While dragging, the selection is only the shown tiles the band meets; SelectBandItems computes
  // the full one from the grid when the band ends.
  selection_.clear();
  for (const VisibleItem& item : visible_) {
    const int index = static_cast<int>(item.panel->GetItemIndex());
    if (GetItemViewRect(index).intersects(band)) selection_.push_back(index);
  }
  SyncSelectedSet();
  CheckVisible();
  const QRect client = GetClientRect();
  // Edge flags for OnBandTimer: the pointer beyond the client area keeps the view scrolling.
  scrollLeft_ = end.x() < client.left();
  scrollRight_ = end.x() > client.right();
  scrollUp_ = end.y() < client.top();
  scrollDown_ = end.y() > client.bottom();
  bandLayer_->update();
}

void STileViewEx::SelectBandItems() {
  selection_.clear();
  // With no shown item the band ends with an empty selection.
  if (firstVisible_ < 0 || !locator_) return;
  const QRect client = GetClientRect();
  // anchorY_ is the press point in content coordinates and stays fixed while the view scrolls; the
  // other end is converted with the current scroll.
  const std::int64_t endY = std::int64_t{bandEnd_.y()} + GetScrollPos() - client.top();
  const std::int64_t top = std::min<std::int64_t>(anchorY_, endY);
  const std::int64_t bottom = std::max<std::int64_t>(anchorY_, endY);
  const std::int64_t left = std::min(bandStart_.x(), bandEnd_.x()) - client.left();
  const std::int64_t right = std::max(bandStart_.x(), bandEnd_.x()) - client.left();
  // Row r covers [m + r * line, m + r * line + h) of the content, column c
  // [m + c * width, m + c * width + w); the band takes every tile it meets,
  // computed from the grid alone.
  const std::int64_t count = ItemCount();
  const std::int64_t perRow = locator_->GetCountInRow();
  const std::int64_t line = locator_->GetItemLineHeight();
  const std::int64_t width = locator_->GetItemWidth();
  const std::int64_t h = locator_->GetItemHeight();
  const std::int64_t w = locator_->GetItemSize().width();
  const std::int64_t m = locator_->GetMarginSize();
  if (count == 0) return;
  const std::int64_t firstRow = std::max<std::int64_t>(0, FloorDiv(top - m - h, line) + 1);
  // The last row starting at or above bottom, capped at the row holding the last item.
  const std::int64_t lastRow = std::min(FloorDiv(bottom - m, line), (count - 1) / perRow);
  const std::int64_t firstColumn = std::max<std::int64_t>(0, FloorDiv(left - m - w, width) + 1);
  const std::int64_t lastColumn = std::min(FloorDiv(right - m, width), perRow - 1);
  for (std::int64_t row = firstRow; row <= lastRow; ++row) {
    for (std::int64_t column = firstColumn; column <= lastColumn; ++column) {
      const std::int64_t index = row * perRow + column;
      // The last row may be partly filled.
      if (index >= count) break;
      // Past kMaxSelection the band stops adding and keeps the items gathered so far.
      if (selection_.size() >= static_cast<std::size_t>(kMaxSelection)) {
        LOG(WARNING) << "tile view: the band's selection stops at " << kMaxSelection << " items";
        return;
      }
      // Row-major order, so the current item is the band's last tile in the grid.
      selection_.push_back(static_cast<int>(index));
    }
  }
}

void STileViewEx::EndBand() {
  // The timer starts on the band's first move, so a press and release without a drag leaves the
  // selection as it was at the press.
  if (bandTimer_) {
    SelectBandItems();
    SyncSelectedSet();
    CheckVisible();
    KillTimer(kBandTimerId);
  }
  bandActive_ = false;
  bandTimer_ = false;
  bandLayer_->update();
}

void STileViewEx::OnBandTimer() {
  if (!locator_) return;
  // Each tick scrolls one row; SetScrollPos moves the band's start through SyncScroll, and
  // UpdateBand re-reads the tiles under the same end point.
  const int line = locator_->GetScrollLineSize();
  if (scrollDown_) SetScrollPos(GetScrollPos() + line);
  if (scrollUp_) SetScrollPos(GetScrollPos() - line);
  if (bandActive_) UpdateBand(bandEnd_);
}

void STileViewEx::PaintBand(QPainter* painter) {
  if (!bandActive_) return;
  const QRect client = GetClientRect();
  // Edges as the system's rectangles have them: right and bottom outside.
  const int l = std::min(bandStart_.x(), bandEnd_.x());
  const int t = std::min(bandStart_.y(), bandEnd_.y());
  const int r = std::max(bandStart_.x(), bandEnd_.x());
  const int b = std::max(bandStart_.y(), bandEnd_.y());
  const int cl = client.left();
  const int ct = client.top();
  const int cr = client.left() + client.width();
  const int cb = client.top() + client.height();
  // The band clipped to the client area, converted to inclusive right and bottom.
  const QRect shown = QRect(QPoint(std::max(l, cl), std::max(t, ct)),
                            QPoint(std::min(r, cr) - 1, std::min(b, cb) - 1));
  if (shown.isEmpty()) return;
  // The layer's origin is the client corner, and the band is in view coordinates.
  painter->translate(-client.topLeft());
  QColor color = LM::win::ColorRefToQColorWithAlpha(bandColor_);
  QColor fill = color;
  // An opaque colour (alpha 255) gives a fill alpha of 255 × 66 / 256 = 65.
  fill.setAlpha(color.alpha() * bandFill_ / 256);
  painter->fillRect(shown, fill);
  painter->setPen(QPen(color, 1));
  const int sl = shown.left();
  const int st = shown.top();
  const int sr = shown.left() + shown.width();
  const int sb = shown.top() + shown.height();
  // An edge is drawn only where the band's own edge lies inside the client area, so a band clipped
  // at the top shows no top line.
  if (t >= ct) painter->drawLine(sl, st, sr - 1, st);
  if (b <= cb) painter->drawLine(sl, sb - 1, sr - 1, sb - 1);
  if (l >= cl) painter->drawLine(sl, st, sl, sb - 1);
  if (r <= cr) painter->drawLine(sr - 1, st, sr - 1, sb - 1);
}

bool STileViewEx::OnMouseMessage(UINT msg, WPARAM flags, QPoint pt) {
  // The scroll bar is the panel base's.
  if (msg == WM_LBUTTONDOWN && GetScrollBarRect().contains(pt)) barPressed_ = true;
  // Every message from a press on the bar up to the left release goes to the base only.
  if (barPressed_) {
    if (msg == WM_LBUTTONUP) barPressed_ = false;
    return false;
  }
  SItemPanel* under = PanelAt(pt);
  if (msg == WM_MOUSEMOVE) SetHover(under, flags, pt);
  const int index = under ? static_cast<int>(under->GetItemIndex()) : -1;
  // The left button alone, without Shift, Ctrl or another button: MK_LBUTTON | MK_SHIFT is not
  // left-only.
  const bool leftOnly = (flags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL)) ==
                        MK_LBUTTON;
  // A left double click counts as a press.
  const bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                     msg == WM_LBUTTONDBLCLK;
  if (msg == WM_LBUTTONDOWN && under) {
    // Modifier clicks are the view's alone: the panel's click would make
    // the item the only selection again.
    if (flags & MK_SHIFT) {
      ShiftSelect(index);
      // Returning true keeps the click from the panel and the base.
      return true;
    }
    if (flags & MK_CONTROL) {
      CtrlToggle(index);
      return true;
    }
  }
  if (msg == WM_LBUTTONDOWN && leftOnly) {
    // The press point in content coordinates, fixed for the band's whole drag.
    anchorY_ = GetScrollPos() + pt.y() - GetClientRect().top();
    bandStart_ = bandEnd_ = pt;
    // A press on a selected tile may become a drag of the selection rather than a band.
    if (under && IsItemSelected(index)) pressOnSelected_ = true;
    else bandActive_ = true;
  }
  if (press && !under) {
    bandStart_ = bandEnd_ = pt;
    anchorY_ = GetScrollPos() + pt.y() - GetClientRect().top();
    bandActive_ = true;
    // A press of any button off the tiles empties the selection, announcing it.
    SetSelection(-1, TRUE);
  }
  if (msg == WM_MOUSEMOVE && leftOnly) {
    if (bandActive_) {
      UpdateBand(pt);
      // The first move starts the timer, which also marks the band as dragged for EndBand.
      if (!bandTimer_) {
        bandTimer_ = true;
        SetTimer(kBandTimerId, kBandTimerMs);
      }
    } else if (pressOnSelected_) {
      dragAfterPress_ = true;
    }
  }
  const bool release = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
  // The panel hears the message when the press was on a selected tile that has not moved, or when
  // no band is being dragged from another press; during a band drag it hears nothing.
  const bool toPanel = (pressOnSelected_ && !dragAfterPress_) || (!bandTimer_ && !pressOnSelected_);
  SItemPanel* target = capture_ ? capture_ : under;
  // A panel that holds the capture always hears the release, or it would
  // keep the mouse after a band was dragged from it.
  if (target && (toPanel || (release && target == capture_))) {
    // The point in the panel's own coordinates.
    const QPoint rel = pt - target->GetItemRect().topLeft();
    target->DoFrameEvent(msg, flags, LParamOf(rel));
  }
  if (release) {
    // The release of any button ends the band and the press state.
    if (bandActive_ || bandTimer_) EndBand();
    pressOnSelected_ = false;
    dragAfterPress_ = false;
  }
  // After the panel saw the move, so that its hover child is known.
  if (msg == WM_MOUSEMOVE) UpdateCursorAndTip();
  // Always false, so every mouse message also reaches the panel base.
  return false;
}

// ---- keys ----

BOOL STileViewEx::ForwardToCurrent(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  SItemPanel* panel = GetItemPanel(GetCurrentItem());
  // Only the current item's panel, and only while it is shown.
  if (!panel) return FALSE;
  BOOL handled = FALSE;
  *result = panel->DoFrameEvent(msg, wParam, lParam, &handled);
  return handled;
}

bool STileViewEx::OnKeyDown(UINT vk, WPARAM wParam, LPARAM lParam) {
  // Keys do nothing until the view has both an adapter and a template.
  if (!adapter_ || !locator_) return false;
  LRESULT ignored = 0;
  if (wantTab_ && ForwardToCurrent(WM_KEYDOWN, wParam, lParam, &ignored)) return true;
  const int count = ItemCount();
  const int current = GetCurrentItem();
  int next = -1;
  switch (vk) {
    case VK_RIGHT:
      // Left and right step by index, crossing row ends; with no current item, Right selects item
      // 0.
      if (current < count - 1) next = current + 1;
      break;
    case VK_LEFT:
      if (current > 0) next = current - 1;
      break;
    case VK_UP:
      if (current > 0) next = locator_->GetUpItem(current);
      break;
    case VK_DOWN:
      if (current < count - 1) next = locator_->GetDownItem(current);
      break;
    case VK_PRIOR:
      SetScrollPos(GetScrollPos() - GetScrollPage());
      // The page keys scroll first, then pick the first or last shown item.
      next = firstVisible_;
      break;
    case VK_HOME:
      SetScrollPos(0);
      next = firstVisible_;
      break;
    case VK_NEXT:
      SetScrollPos(GetScrollPos() + GetScrollPage());
      if (!visible_.empty()) next = static_cast<int>(visible_.back().panel->GetItemIndex());
      break;
    case VK_END:
      SetScrollPos(GetScrollRange());
      if (!visible_.empty()) next = static_cast<int>(visible_.back().panel->GetItemIndex());
      break;
    case VK_ESCAPE:
    case VK_RETURN:
      // For the enclosing window, which Qt hands unhandled keys to.
      return false;
    default:
      return ForwardToCurrent(WM_KEYDOWN, wParam, lParam, &ignored);
  }
  // A key with nowhere to go, like Left on item 0, is still consumed.
  if (next != -1) {
    EnsureVisible(next);
    // Moves the current item without firing the selection events.
    SetSelection(next, FALSE);
  }
  return true;
}

bool STileViewEx::focusNextPrevChild(bool next) {
  // With wantTab the focus stays in the view instead of moving on.
  if (wantTab_) return false;
  return SPanel::focusNextPrevChild(next);
}

// ---- messages and paint ----

BOOL STileViewEx::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_MOUSEMOVE || IsMouseButtonMessage(msg)) {
    // Mouse messages never fall through to the switch below.
    if (OnMouseMessage(msg, wParam, TilePointOf(lParam))) {
      result = 0;
      return TRUE;
    }
    return SPanel::ProcessSwndMessage(msg, wParam, lParam, result);
  }
  switch (msg) {
    case WM_MOUSELEAVE:
      // Clears the hover panel and restores the view's own cursor and tip.
      SetHover(nullptr, 0, {});
      UpdateCursorAndTip();
      break;
    case WM_MOUSEWHEEL:
      // The current panel sees the wheel first; unhandled, the base scrolls.
      if (ForwardToCurrent(msg, wParam, lParam, &result)) return TRUE;
      break;
    case WM_KEYDOWN:
      if (OnKeyDown(static_cast<UINT>(wParam), wParam, lParam)) {
        result = 0;
        return TRUE;
      }
      break;
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (ForwardToCurrent(msg, wParam, lParam, &result)) return TRUE;
      break;
    case WM_TIMER:
      // Only the band's timer is handled here; others go to the base.
      if (wParam == kBandTimerId) {
        OnBandTimer();
        return TRUE;
      }
      break;
    case WM_SETFOCUS:
      // Restores the focus child saved at the last focus loss; the QPointer is null if that window
      // was destroyed.
      if (SItemPanel* panel = GetItemPanel(GetCurrentItem())) panel->SetFocusChild(savedFocus_);
      break;
    case WM_KILLFOCUS:
      // Losing focus drops the band without the grid selection EndBand applies, leaving the shown
      // tiles the band last met as the selection.
      if (bandActive_ || bandTimer_) {
        KillTimer(kBandTimerId);
        bandTimer_ = false;
        bandActive_ = false;
        bandLayer_->update();
      }
      if (SItemPanel* panel = GetItemPanel(GetCurrentItem())) savedFocus_ = panel->GetFocusChild();
      break;
    case UM_SETSCALE:
    case UM_SETLANGUAGE:
    case UM_SETCOLORIZE: {
      // The base handles the message first, then every panel, shown or binned, so a recycled panel
      // matches the rest.
      const BOOL done = SPanel::ProcessSwndMessage(msg, wParam, lParam, result);
      if (msg == UM_SETCOLORIZE) colorize_ = static_cast<COLORREF>(wParam);
      for (const VisibleItem& item : visible_) item.panel->SDispatchMessage(msg, wParam, lParam);
      for (const auto& bin : bins_) {
        for (SItemPanel* panel : bin.second) panel->SDispatchMessage(msg, wParam, lParam);
      }
      if (msg == UM_SETSCALE && locator_) {
        // A new scale changes the tile sizes in pixels, so the wheel line, the scroll range and
        // the panels are all recomputed.
        locator_->SetScale(static_cast<int>(wParam));
        SetWheelLine();
        UpdateScrollBar();
        SyncScroll();
      }
      return done;
    }
    default:
      break;
  }
  return SPanel::ProcessSwndMessage(msg, wParam, lParam, result);
}

void STileViewEx::OnPaint(SRenderTarget* rt) {
  // Relayout deferred by OnDataSetInvalidated, or a scroll position that changed without passing
  // through SyncScroll.
  if (invalidated_ || GetScrollPos() != seenScrollPos_) {
    invalidated_ = false;
    SyncScroll();
  }
  SPanel::OnPaint(rt);
}

}  // namespace SOUI
