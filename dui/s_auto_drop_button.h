#pragma once
// An image button that opens a small popup below it while the pointer
// moves over it; the popup closes when the pointer leaves the button for
// anywhere but the popup, when it leaves the popup for anywhere but the
// button, and when the button's window hides.
//
// Attribute: "dropWndSize" ("w,h", each clamped to 1..4096; default 1,1).
// Event 10001000 (EventAutoDropCreateCustomWindow) tells that the popup
// exists, so its content can be filled.

#include <memory>
#include <string>

#include <QPointer>

#include "platform/soui/s_image_button.h"

namespace SOUI {

class SDropPopWin;

class EventAutoDropCreateCustomWindow : public EventArgs {
 public:
  static constexpr int EventID = 10001000;
  static constexpr const wchar_t* kName = L"EventAutoDropCreateCustomWindow";
  explicit EventAutoDropCreateCustomWindow(SObject* sender) : EventArgs(sender, EventID) {}
};

class SAutoDropButton : public SImageButton {
  SOUI_CLASS_NAME(SAutoDropButton, SImageButton, L"autodropbutton")
 public:
  static constexpr int kMaxDropSide = 4096;

  SAutoDropButton();
  ~SAutoDropButton() override;

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  SDropPopWin* Popup() const { return popup_; }
  QSize DropSize() const { return dropSize_; }
  // The button on the screen.
  QRect ScreenRect() const;
  // Where a popup of `size` opens for a button whose corner is at `corner`.
  static QPoint DropPosition(const QPoint& corner, const QSize& size);

 protected:
  int OnCreate(void* createStruct) override;
  void OnDestroy() override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnMouseLeave() override;

 private:
  class HostFilter;
  void DestroyPopup();

  SDropPopWin* popup_ = nullptr;
  QSize dropSize_{1, 1};
  std::unique_ptr<HostFilter> hostFilter_;
  QPointer<QWidget> filteredHost_;
};

}  // namespace SOUI
