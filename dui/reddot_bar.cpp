/*
 * Implements the red-dot container. SetAttribute handles the bar's three attributes and passes any
 * other attribute to SWindow. CreateChildren builds the layout's children first and then adds the
 * badge window above them. ShowBadge and SetBadgeState act only once the badge exists.
 */
#include "dui/reddot_bar.h"

#include <cstring>

#include "platform/base/logging.h"
#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SRedDotBar::SetAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading) {
  if (EqualsNoCase(name, L"reddotState")) {
    SetBadgeState(value);
    return AfterAttribute(name, value, loading, S_OK);
  }
  if (EqualsNoCase(name, L"isRadio")) {
    isRadio_ = BoolFromString(value);
    return AfterAttribute(name, value, loading, S_FALSE);
  }
  if (EqualsNoCase(name, L"childRadioName")) {
    childRadioName_ = SApplication::StringFromValue(value);
    return AfterAttribute(name, value, loading, S_FALSE);
  }
  return SWindow::SetAttribute(name, value, loading);
}

BOOL SRedDotBar::CreateChildren(pugi::xml_node node) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return FALSE;
  pugi::xml_node style;
  for (pugi::xml_node xmlChild = node.first_child(); xmlChild;
       xmlChild = xmlChild.next_sibling()) {
    if (xmlChild.type() != pugi::node_element) continue;
    // The badge's style is no control of its own.
    if (std::strcmp(xmlChild.name(), kStyleElement) == 0) {
      // Only the first style element is used; any later one is skipped.
      if (!style) style = xmlChild;
      continue;
    }
    // Each element is created by its class name. An unknown name is logged and skipped, so one bad
    // child does not fail the bar.
    SWindow* child = app->CreateWindowByName(Utf8ToWide(xmlChild.name()));
    if (!child) {
      LOG(WARNING) << "layout names an unknown control \"" << xmlChild.name() << "\"";
      continue;
    }
    InsertChild(child);
    child->InitFromXml(xmlChild);
  }

  // The badge is a plain SWindow. If it cannot be made, the bar's creation fails.
  SWindow* badge = app->CreateWindowByName(SWindow::GetClassName());
  if (!badge) return FALSE;
  InsertChild(badge);
  // An unstyled badge still gets made (and created) like a styled one.
  pugi::xml_document plain;
  // With no style element, an empty element appended to the local document stands in for it. That
  // document lives until the function returns, so the node stays valid during InitFromXml.
  badge->InitFromXml(style ? style : plain.append_child(kStyleElement));
  // Puts the badge above the children inserted before it.
  badge->raise();
  badge->SetVisible(TRUE, TRUE);
  badge_ = badge;
  return TRUE;
}

void SRedDotBar::ShowBadge(bool show) {
  if (badge_) badge_->SetVisible(show ? TRUE : FALSE, TRUE);
}

// Only the exact text "0" hides the badge; "", "false" and "00" all show it.
void SRedDotBar::SetBadgeState(const std::wstring& state) { ShowBadge(state != L"0"); }

SWindow* SRedDotBar::GetChildRadio() const {
  if (!isRadio_ || childRadioName_.empty()) return nullptr;
  return FindChildByName(childRadioName_);
}

}  // namespace SOUI
