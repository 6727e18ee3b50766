#pragma once
// A placeholder for a native child window made by the application's real
// window handler. "wndclass" is the class name handed to the handler
// (e.g. "ImagePreview"), "wndname" its window name, "style"/"exstyle" its
// styles; the element's children stay available as creation parameters.
// The native window is made when the placeholder is created; unless the
// handler places it itself it becomes a child of the placeholder and fills it.

#include <string>

#include <QPointer>
#include <pugixml.hpp>

#include "platform/soui/s_window.h"

namespace SOUI {

struct SRealWndParam {
  std::wstring m_strClassName;
  std::wstring m_strWindowName;
  DWORD m_dwStyle = 0;
  DWORD m_dwExStyle = 0;
  pugi::xml_document m_xmlParams;
};

class SRealWnd : public SWindow {
  SOUI_CLASS_NAME(SRealWnd, SWindow, L"realwnd")
 public:
  SRealWnd();
  ~SRealWnd() override;

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  BOOL InitFromXml(pugi::xml_node node) override;
  void OnRelayout(const QRect& rect) override;

  const SRealWndParam& GetRealWndParam() const { return param_; }
  HWND GetRealHwnd() const { return realHwnd_; }
  // Data the handler keeps with its window.
  void* GetData() const { return data_; }
  void SetData(void* data) { data_ = data; }

 protected:
  int OnCreate(void* createStruct) override;
  void OnDestroy() override;
  void OnPaint(SRenderTarget* rt) override;

 private:
  void PlaceRealWindow();

  SRealWndParam param_;
  HWND realHwnd_ = nullptr;
  void* data_ = nullptr;
};

}  // namespace SOUI
