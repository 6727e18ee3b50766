#pragma once
// A user's portrait with a mark drawn over it; hovering is reported as
// EventFaceHover (with the position) and leaving as EventFaceLeave.
// Attribute: "markSkin". Without a face the window's own skin shows.

#include <string>

#include <QImage>

#include "platform/soui/s_window.h"

namespace SOUI {

class EventFaceHover : public EventArgs {
 public:
  static constexpr int EventID = 10000101;
  static constexpr const wchar_t* kName = L"on_facehover";
  explicit EventFaceHover(SObject* sender) : EventArgs(sender, EventID) {}
  int x = 0;
  int y = 0;
};

class EventFaceLeave : public EventArgs {
 public:
  static constexpr int EventID = 10000102;
  static constexpr const wchar_t* kName = L"on_faceleave";
  explicit EventFaceLeave(SObject* sender) : EventArgs(sender, EventID) {}
};

// Declares both events in a window's own event set.
void AddFaceEvents(SWindow* window);
// Fires them from the window.
void FireFaceHover(SWindow* window, QPoint pt);
void FireFaceLeave(SWindow* window);

class CUserFaceWnd : public SWindow {
  SOUI_CLASS_NAME(CUserFaceWnd, SWindow, L"userface")
 public:
  static constexpr const wchar_t* kDefaultFaceSkin = L"_skin.login.default.face";

  CUserFaceWnd();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  void SetFace(const QImage& face);
  void ResetFace();
  const QImage& GetFace() const { return face_; }

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnMouseHover(UINT flags, QPoint pt) override;
  void OnMouseLeave() override;

 private:
  QImage face_;
  SAutoRefPtr<SSkinObjBase> mark_;
};

}  // namespace SOUI
