#pragma once
// One item of a list or tile view: a frame of its own whose children come
// from the view's template, filled by the adapter. Coordinates inside the
// panel are its own (0, 0 at its top-left).
//
// The panel is a child widget of the view, placed at its item's rectangle,
// but Qt delivers it no mouse input: the view sees every mouse event,
// decides what belongs to the selection, and hands the rest to the panel
// with DoFrameEvent (points relative to the panel). The panel passes them
// on to the child under the point, or to the child that took the press.
// A left-button press anywhere on the panel fires its command event
// (10000), which the view reads as a click on the item.
//
// Attributes: "colorNormal", "colorHover" and "colorSelected" fill the
// panel under its skin in the normal, hover and checked states.

#include <QPointer>
#include <pugixml.hpp>

#include "platform/soui/i_item_container.h"
#include "platform/soui/s_window.h"

namespace SOUI {

class SItemPanel : public SWindow {
  SOUI_CLASS_NAME(SItemPanel, SWindow, L"itempanel")
 public:
  // A hidden panel on `frameHost`, built from `xml` when that is given.
  static SItemPanel* Create(QWidget* frameHost, pugi::xml_node xml, IItemContainer* container);
  SItemPanel(QWidget* frameHost, IItemContainer* container);

  IItemContainer* GetItemContainer() const { return container_; }
  void SetItemIndex(LPARAM index) { index_ = index; }
  LPARAM GetItemIndex() const { return index_; }
  // The window state bits of the item (hover 1, checked 4).
  void ModifyItemState(DWORD add, DWORD remove) { ModifyState(add, remove); }
  // The panel's rectangle in the view, or an empty one.
  QRect GetItemRect() const;

  // Mouse, key and wheel messages from the view. Returns the result; the
  // flag says whether the panel or one of its children handled it.
  LRESULT DoFrameEvent(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled = nullptr);

  // The child under the mouse, or null.
  SWindow* GetHoverChild() const { return hoverChild_; }

  // Where key messages go inside the panel; null: the panel itself.
  SWindow* GetFocusChild() const { return focusChild_; }
  void SetFocusChild(SWindow* child);

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  // The item's look follows its hover and checked bits only: a press the
  // view keeps to itself (a band) would leave a pushed state behind.
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;

 private:
  // The deepest visible, enabled child containing `pt`, or null.
  SWindow* ChildAt(QPoint pt) const;
  // Sends to `target`, then up its parents to this panel until one handles it.
  BOOL SendUp(SWindow* target, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void SetHoverChild(SWindow* child, WPARAM wParam, LPARAM lParam);

  IItemContainer* container_;
  LPARAM index_ = -1;
  COLORREF colorNormal_;
  COLORREF colorHover_;
  COLORREF colorSelected_;
  QPointer<SWindow> hoverChild_;
  QPointer<SWindow> pressChild_;
  QPointer<SWindow> focusChild_;
};

}  // namespace SOUI
