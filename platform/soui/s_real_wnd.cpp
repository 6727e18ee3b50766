/*
 * Hosts a native window inside a toolkit window by handing its lifetime to the application's
 * real-window handler. Attributes and the element's children are collected into param_ before
 * creation. OnCreate asks the handler to make the window and then places it, OnRelayout places it
 * again after each layout, and OnDestroy lets the handler tear it down. Without an application or
 * a handler no native window is made, and the control paints nothing itself.
 */
#include "platform/soui/s_real_wnd.h"

#include <QWidget>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_placement.h"

namespace SOUI {

SRealWnd::SRealWnd() = default;

SRealWnd::~SRealWnd() = default;

HRESULT SRealWnd::SetAttribute(const std::wstring& name, const std::wstring& value,
                               BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  if (key == L"wndclass") {
    param_.m_strClassName = value;
  } else if (key == L"wndname") {
    param_.m_strWindowName = value;
  } else if (key == L"style") {
    param_.m_dwStyle = static_cast<DWORD>(IntFromString(value));
  } else if (key == L"exstyle") {
    param_.m_dwExStyle = static_cast<DWORD>(IntFromString(value));
  } else {
    return SWindow::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_FALSE);
}

BOOL SRealWnd::InitFromXml(pugi::xml_node node) {
  // The children describe the native window, not toolkit windows.
  param_.m_xmlParams.reset();
  // Every child element is copied under a single "params" root, replacing any from an earlier
  // load.
  pugi::xml_node params = param_.m_xmlParams.append_child("params");
  for (pugi::xml_node child : node.children()) params.append_copy(child);
  pugi::xml_document bare;
  // The base gets a childless copy so it builds no toolkit windows from these children. The copy
  // lives in a local document, so it is valid only during this call.
  pugi::xml_node copy = bare.append_copy(node);
  while (copy.first_child()) copy.remove_child(copy.first_child());
  return SWindow::InitFromXml(copy);
}

int SRealWnd::OnCreate(void*) {
  IRealWndHandler* handler =
      SApplication::getSingletonPtr() ? SApplication::getSingleton().GetRealWndHandler() : nullptr;
  if (!handler) return 0;
  realHwnd_ = handler->OnRealWndCreate(this);
  if (realHwnd_) {
    handler->OnRealWndInit(this);
    PlaceRealWindow();
  }
  return 0;
}

void SRealWnd::OnDestroy() {
  IRealWndHandler* handler =
      SApplication::getSingletonPtr() ? SApplication::getSingleton().GetRealWndHandler() : nullptr;
  if (handler && realHwnd_) handler->OnRealWndDestroy(this);
  realHwnd_ = nullptr;
}

void SRealWnd::OnRelayout(const QRect& rect) {
  SWindow::OnRelayout(rect);
  PlaceRealWindow();
}

void SRealWnd::PlaceRealWindow() {
  if (!realHwnd_ || !::IsWindow(realHwnd_)) return;
  IRealWndHandler* handler =
      SApplication::getSingletonPtr() ? SApplication::getSingleton().GetRealWndHandler() : nullptr;
  RECT rect;
  GetWindowRect(&rect);
  // A handler that returns true has placed the window itself. Otherwise the window is made a child
  // filling the placeholder, and the handler hears of the new size only if that succeeds.
  if (handler && handler->OnRealWndPosition(this, rect)) return;
  if (!LM::win::PlaceChildWindow(realHwnd_, this, QRect(QPoint(0, 0), size()), SWP_NOZORDER))
    return;
  if (handler) handler->OnRealWndSize(this);
}

void SRealWnd::OnPaint(SRenderTarget*) {}

}  // namespace SOUI
