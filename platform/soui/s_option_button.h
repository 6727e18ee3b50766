#pragma once
// A tab button: an image button that behaves like a radio button among its
// sibling "option" buttons. Clicking or focusing it checks it, checking it
// unchecks the checked option sibling, and the user can not uncheck a
// checked option (a click on it only fires the command again). The window
// that owns the pages switches them on the ordinary command event; the
// button knows nothing about pages.
//
// "checked": "0" unchecks, any other value (also "false") checks.
// Applications may derive their own "option" class from this one.

#include "platform/soui/s_image_button.h"

namespace SOUI {

class SOptionButton : public SImageButton {
  SOUI_CLASS_NAME(SOptionButton, SImageButton, L"option")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  // The first checked "option" among the parent's children, this one
  // included; null when none is checked.
  virtual SWindow* GetSelectedSiblingInGroup() const;

 protected:
  void OnClick() override;
  void OnSetFocus() override;
  void OnStateChanged(DWORD oldState, DWORD newState) override;
};

}  // namespace SOUI
