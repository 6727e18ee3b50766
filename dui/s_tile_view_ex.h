#pragma once
// A scrolling grid of item panels over an adapter, with a multiple
// selection: click, Ctrl+click (toggle), Shift+click (range from the
// current item) and a rubber band dragged with the left button, which
// scrolls the view while it is held above or below it. Arrow keys, Page
// Up/Down, Home and End move the current item without firing events.
//
// Only the rows on screen have item panels. A panel that scrolls out is
// hidden and kept in a bin of its view type, and taken again (oldest
// first) for the next item of that type; panels are destroyed only when
// the adapter changes or the view goes.
//
// The layout gives a <template itemWidth= itemHeight=> child (each "10dp"
// when absent): the adapter builds its panels from it. Without one the
// view shows nothing and SetAdapter fails. Attributes: "marginSize" (gap
// left of and below each tile, and above the first row; read with the
// template) and "wantTab" (non-zero: Tab stays in the view and key-downs
// go to the current item's panel first).
//
// Panels are child widgets at their item rectangles that take no mouse
// input of their own: the view reads every mouse event, keeps what belongs
// to the selection and hands the rest to the panel under the pointer.

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QCursor>
#include <QPointer>
#include <QString>
#include <pugixml.hpp>

#include "platform/soui/i_item_container.h"
#include "platform/soui/ilv_adapter.h"
#include "platform/soui/s_item_panel.h"
#include "platform/soui/s_layout_size.h"
#include "platform/soui/s_panel.h"
#include "platform/soui/s_tile_view_item_locator.h"

class QWidget;

namespace SOUI {

class STileViewDataSetObserverEx;

class EventLVSelChanging : public EventArgs {
 public:
  static constexpr int EventID = 15100;
  static constexpr const wchar_t* kName = L"on_listview_select_changing";
  explicit EventLVSelChanging(SObject* sender) : EventArgs(sender, EventID) {}
  int iOldSel = -1;
  int iNewSel = -1;
  // Set by a subscriber to keep the selection as it is.
  bool bCancel = false;
};

class EventLVSelChanged : public EventArgs {
 public:
  static constexpr int EventID = 15101;
  static constexpr const wchar_t* kName = L"on_listview_select_changed";
  explicit EventLVSelChanged(SObject* sender) : EventArgs(sender, EventID) {}
  int iOldSel = -1;
  int iNewSel = -1;
};

class STileViewEx : public SPanel, public IItemContainer {
  SOUI_CLASS_NAME(STileViewEx, SPanel, L"tileviewex")
 public:
  static constexpr UINT kBandTimerId = 110;
  static constexpr UINT kBandTimerMs = 30;
  // However small the tiles, no more panels than this are shown at once:
  // a layout of 0 x 0 tiles would otherwise make one per pixel of the page.
  static constexpr int kMaxVisiblePanels = 4096;
  // A Shift range or a band holds at most this many items: an adapter may
  // report any count, and the selection lists each item.
  static constexpr int kMaxSelection = 1 << 20;

  STileViewEx();
  ~STileViewEx() override;

  // False (and nothing changes) while the view has no template.
  BOOL SetAdapter(ILvAdapter* adapter);
  ILvAdapter* GetAdapter() const { return adapter_.get(); }
  STileViewItemLocator* GetItemLocator() const { return locator_.get(); }

  // The last selected item, or -1.
  int GetCurrentItem() const;
  bool IsItemSelected(int index) const;
  // In selection order; the last entry is the current item.
  const std::vector<int>& GetSelectedItems() const { return selection_; }
  // Selects `index` alone (a negative index: nothing). With `notify` the
  // change is announced by 15100, which may cancel it, and 15101.
  void SetSelection(int index, BOOL notify = FALSE);
  void EnsureVisible(int index);
  // Scrolls and brings the panels along.
  int SetScrollPos(int pos, BOOL redraw = TRUE);

  // The panel showing `index`, or null when that item is not on screen.
  SItemPanel* GetItemPanel(int index) const;
  int GetVisibleItemCount() const { return static_cast<int>(visible_.size()); }
  int GetFirstVisibleIndex() const { return firstVisible_; }
  // The item's rectangle in host client coordinates.
  QRect GetItemViewRect(int index) const;

  // From the adapter, through the observer.
  void OnDataSetChanged();
  void OnDataSetInvalidated();

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  // Reads the "template" child; no other child is created.
  BOOL CreateChildren(pugi::xml_node node) override;

  // IItemContainer.
  void OnItemSetCapture(SItemPanel* item, BOOL capture) override;
  BOOL OnItemGetRect(SItemPanel* item, QRect& rect) override;
  BOOL IsItemRedrawDelay() override { return TRUE; }
  void OnItemRequestRelayout(SItemPanel*) override {}

 protected:
  BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnPaint(SRenderTarget* rt) override;
  void OnSize(UINT type, QSize size) override;
  void OnScroll(int code, int pos) override;
  void OnDestroy() override;
  // Tab moves the focus on unless the view wants it.
  bool focusNextPrevChild(bool next) override;

 private:
  struct VisibleItem {
    SItemPanel* panel;
    int viewType;
  };

  int ItemCount() const;
  void SetWheelLine();
  int ClampViewType(int type);
  SItemPanel* PanelAt(QPoint pt) const;
  // The panel kept for `index`, else the oldest of the type's bin, else a
  // new one.
  SItemPanel* TakePanel(int index, int viewType, std::unordered_map<int, SItemPanel*>* staying);
  void RecyclePanel(const VisibleItem& item);
  void DestroyAllPanels();
  void UpdateScrollBar();
  void UpdateVisibleItems();
  void PlaceLayers();
  // After the scroll position moved: the band's start follows its content.
  void SyncScroll();

  // Mouse; true when the view is done with the message.
  bool OnMouseMessage(UINT msg, WPARAM flags, QPoint pt);
  void SetHover(SItemPanel* panel, WPARAM flags, QPoint pt);
  // Qt asks the view, the widget under the mouse, for both: they come from
  // the capture panel, else the hover panel, else the view's own.
  void UpdateCursorAndTip();
  void ShiftSelect(int index);
  void CtrlToggle(int index);
  void SyncSelectedSet();
  // The shown panels checked as the selection says.
  void CheckVisible();
  QRect BandRect() const;
  void UpdateBand(QPoint end);
  void SelectBandItems();
  void EndBand();
  void OnBandTimer();
  void PaintBand(QPainter* painter);
  bool OnKeyDown(UINT vk, WPARAM wParam, LPARAM lParam);
  BOOL ForwardToCurrent(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  SAutoRefPtr<ILvAdapter> adapter_;
  STileViewDataSetObserverEx* observer_;
  SAutoRefPtr<STileViewItemLocator> locator_;
  int firstVisible_ = -1;
  std::vector<VisibleItem> visible_;
  SItemPanel* capture_ = nullptr;
  std::vector<int> selection_;
  // The same items, for membership tests on every tile shown.
  std::unordered_set<int> selected_;
  SItemPanel* hover_ = nullptr;
  std::map<int, std::deque<SItemPanel*>> bins_;
  int binned_ = 0;
  pugi::xml_document template_;
  SLayoutSize marginSize_;
  int wantTab_ = 0;
  bool invalidated_ = false;
  bool updating_ = false;
  bool updateAgain_ = false;
  COLORREF colorize_ = 0;
  int seenScrollPos_ = 0;
  bool barPressed_ = false;
  QPointer<SWindow> savedFocus_;
  QCursor ownCursor_;
  bool ownCursorSet_ = false;
  QString ownTip_;

  // The rubber band.
  bool bandActive_ = false;
  bool bandTimer_ = false;
  QPoint bandStart_;
  QPoint bandEnd_;
  COLORREF bandColor_ = 0xffff0000;
  BYTE bandFill_ = 66;
  bool scrollLeft_ = false;
  bool scrollRight_ = false;
  bool scrollUp_ = false;
  bool scrollDown_ = false;
  int anchorY_ = 0;
  bool pressOnSelected_ = false;
  bool dragAfterPress_ = false;

  // Panels live on the viewport, clipped to the client area; the band is
  // drawn on a layer above them.
  QWidget* viewport_;
  QWidget* bandLayer_;
};

}  // namespace SOUI
