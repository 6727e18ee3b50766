#pragma once
// "reddotbar": a container that wraps one control and lays a badge window
// (a red dot) over it. The badge is made after the layout's children, styled
// by the layout's child element "reddotbarstyle", and shown until the
// attribute "reddotState" is set to "0" at run time (the layout's own
// "reddotState" comes before the badge exists and does nothing).
//
// A bar may wrap a radio button of a group ("isRadio", "childRadioName"),
// so that the group's "reddotbarRadio" buttons still see it.

#include <string>

#include <QPointer>

#include "platform/soui/s_window.h"

namespace SOUI {

class SRedDotBar : public SWindow {
  SOUI_CLASS_NAME(SRedDotBar, SWindow, L"reddotbar")
 public:
  static constexpr const char* kStyleElement = "reddotbarstyle";

  int GetObjectType() const override { return Window; }

  // "reddotState" "0" hides the badge, any other value shows it; "isRadio"
  // on/off; "childRadioName" (string references resolved). Names ignore case.
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  // The layout's children, then the badge on top of them.
  BOOL CreateChildren(pugi::xml_node node) override;

  SWindow* GetBadge() const { return badge_; }
  void ShowBadge(bool show);
  void SetBadgeState(const std::wstring& state);
  bool IsRadio() const { return isRadio_; }
  const std::wstring& GetChildRadioName() const { return childRadioName_; }
  // The wrapped radio button named by "childRadioName"; null unless
  // "isRadio" is on.
  SWindow* GetChildRadio() const;

 private:
  QPointer<SWindow> badge_;
  bool isRadio_ = false;
  std::wstring childRadioName_;
};

}  // namespace SOUI
