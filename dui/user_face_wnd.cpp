/*
 * Registers and fires the face hover and leave events, and paints a portrait stretched over the
 * window with an optional mark skin drawn on top. SetFace stores a picture that OnPaint prefers;
 * ResetFace drops it and sets the default face skin, which the base painting then shows.
 */
#include "dui/user_face_wnd.h"

#include "platform/soui/toolkit_text.h"

namespace SOUI {

void AddFaceEvents(SWindow* window) {
  window->GetEventSet()->addEvent(EventFaceHover::EventID, EventFaceHover::kName);
  window->GetEventSet()->addEvent(EventFaceLeave::EventID, EventFaceLeave::kName);
}

void FireFaceHover(SWindow* window, QPoint pt) {
  EventFaceHover event(window);
  event.x = pt.x();
  event.y = pt.y();
  window->FireEvent(event);
}

void FireFaceLeave(SWindow* window) {
  EventFaceLeave event(window);
  window->FireEvent(event);
}

CUserFaceWnd::CUserFaceWnd() { AddFaceEvents(this); }

HRESULT CUserFaceWnd::SetAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading) {
  // The name is compared lowercased, so "markSkin" and "MARKSKIN" both land here; every other
  // attribute goes to the base class.
  if (ToLowerAscii(name) != L"markskin") return SWindow::SetAttribute(name, value, loading);
  mark_.Reset(GetSkinByName(value));
  return AfterAttribute(name, value, loading, S_FALSE);
}

void CUserFaceWnd::SetFace(const QImage& face) {
  // Images with the same cache key share their data, so the assignment is skipped; relayout and
  // repaint still happen.
  if (face.cacheKey() != face_.cacheKey()) face_ = face;
  RequestRelayout();
  Invalidate();
}

void CUserFaceWnd::ResetFace() {
  face_ = QImage();
  SetAttribute(L"skin", kDefaultFaceSkin, FALSE);
  Invalidate();
}

void CUserFaceWnd::OnPaint(SRenderTarget* rt) {
  const QRect rect = GetWindowRect();
  if (rect.isEmpty()) return;
  if (!face_.isNull()) rt->DrawBitmap(rect, face_, face_.rect(), 255, SRenderTarget::Expand::Stretch, false);
  else SWindow::OnPaint(rt);
  if (mark_) mark_->Draw(rt, GetClientRect(), 0);
}

void CUserFaceWnd::OnMouseHover(UINT flags, QPoint pt) {
  FireFaceHover(this, pt);
  SWindow::OnMouseHover(flags, pt);
}

void CUserFaceWnd::OnMouseLeave() {
  FireFaceLeave(this);
  SWindow::OnMouseLeave();
}

}  // namespace SOUI
