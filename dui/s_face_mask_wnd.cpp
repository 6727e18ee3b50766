/*
 * Draws a mark skin over an image window and passes hover and leave to the face event helpers
 * before the base handling. The constructor registers the face events on the window.
 */
#include "dui/s_face_mask_wnd.h"

#include "platform/soui/toolkit_text.h"

namespace SOUI {

SFaceMaskWnd::SFaceMaskWnd() { AddFaceEvents(this); }

HRESULT SFaceMaskWnd::SetAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading) {
  // Only "markSkin" is handled here, compared without regard to case; every other name goes to the
  // image window.
  if (ToLowerAscii(name) != L"markskin") return SImageWnd::SetAttribute(name, value, loading);
  mark_.Reset(GetSkinByName(value));
  return AfterAttribute(name, value, loading, S_FALSE);
}

void SFaceMaskWnd::OnPaint(SRenderTarget* rt) {
  SImageWnd::OnPaint(rt);
  // The mark is drawn after the picture, over the whole client rectangle, using its first state.
  if (mark_) mark_->Draw(rt, GetClientRect(), 0);
}

void SFaceMaskWnd::OnMouseHover(UINT flags, QPoint pt) {
  FireFaceHover(this, pt);
  SImageWnd::OnMouseHover(flags, pt);
}

void SFaceMaskWnd::OnMouseLeave() {
  FireFaceLeave(this);
  SImageWnd::OnMouseLeave();
}

}  // namespace SOUI
