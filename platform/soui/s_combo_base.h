#pragma once
// The shape of every combo box: a text part (an editor, or with "dropDown"
// a static text), a drop button at the right ("btnSkin", frames normal,
// hover, pushed) and a drop-down window that shows the class's list under
// the box, "dropHeight" pixels high at most (200 by default). The list and
// its items are the derived class's; this class opens and closes the
// drop-down and keeps the text in step with the selection. "curSel" is the
// initial selection. A selection change fires EventCBSelChange (12200).

#include <QPointer>

#include "platform/soui/s_window.h"

namespace SOUI {

class SEdit;

class SComboBase : public SWindow {
  SOUI_CLASS_NAME(SComboBase, SWindow, L"comboboxbase")
 public:
  SComboBase();
  ~SComboBase() override;
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  BOOL CreateChildren(pugi::xml_node node) override;

  virtual int GetCurSel() const = 0;
  virtual int GetCount() const = 0;
  virtual std::wstring GetLBText(int index) const = 0;
  // False for an index the list refuses.
  virtual BOOL SetCurSel(int index) = 0;

  std::wstring GetWindowText(BOOL raw = FALSE) const override;
  void SetWindowText(const std::wstring& text) override;
  SEdit* GetEditPart() const { return edit_; }
  bool IsDropdownOnly() const { return dropDownOnly_; }

  void DropDown();
  void CloseUp();
  bool IsDroppedDown() const;
  // The drop-down window while open, else null.
  QWidget* GetDropDownWnd() const { return dropDown_.data(); }
  QRect GetDropButtonRect() const;

 protected:
  // The list window shown in the drop-down, and how high it wants to be.
  virtual SWindow* GetListWindow() const = 0;
  virtual int GetListHeight() const = 0;
  // Creates the list from the layout element of the combo box.
  virtual void CreateListBox(pugi::xml_node node) = 0;
  // After the selection moved: the text follows and the event goes out.
  virtual void OnSelChanged();
  int GetDropHeight() const { return dropHeight_ * GetScale() / 100; }
  int initialSel_ = -1;

  void OnPaint(SRenderTarget* rt) override;
  // The background, the frame and the drop button: the paint without the
  // text, for a class that draws the text part itself.
  void PaintFrameAndButton(SRenderTarget* rt);
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool dropDownOnly_ = false;
  int dropHeight_ = 200;
  SAutoRefPtr<SSkinObjBase> btnSkin_;
  SEdit* edit_ = nullptr;
  std::wstring staticText_;
  QPointer<QWidget> dropDown_;
};

}  // namespace SOUI
