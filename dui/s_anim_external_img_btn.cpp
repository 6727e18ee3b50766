/*
 * Plays the aniSkin frames over an external image button, driven by the host's timeline.
 * StartAnimation resets the frame and the elapsed time and registers the button. OnNextFrame adds
 * kStep per tick and moves to the next frame once interval_ is reached, and OnPaint draws the
 * clamped frame over the base button. StopAnimation unregisters from the recorded host.
 */
#include "dui/s_anim_external_img_btn.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

SAnimExternalImgBtn::~SAnimExternalImgBtn() { StopAnimation(); }

HRESULT SAnimExternalImgBtn::SetAttribute(const std::wstring& name, const std::wstring& value,
                                          BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  // An empty value clears the skin, and then OnNextFrame and OnPaint do nothing extra.
  if (key == L"aniskin") aniSkin_.Reset(value.empty() ? nullptr : GetSkinByName(value));
  else if (key == L"interval") interval_ = IntFromString(value, 50);
  else if (key == L"loop") loop_ = IntFromString(value, -1);
  else return SExternalImgBtn::SetAttribute(name, value, loading);
  return AfterAttribute(name, value, loading, S_FALSE);
}

void SAnimExternalImgBtn::StartAnimation() {
  frame_ = 0;
  elapsed_ = 0;
  SHostWnd* host = GetContainer();
  // A registration with a different host is dropped first; the same host is simply registered
  // again.
  if (registered_ != host) StopAnimation();
  if (host && host->RegisterTimelineHandler(this)) registered_ = host;
  Invalidate();
}

void SAnimExternalImgBtn::StopAnimation() {
  if (!registered_) return;
  registered_->UnregisterTimelineHandler(this);
  registered_ = nullptr;
}

int SAnimExternalImgBtn::GetDrawnFrame() const {
  if (!aniSkin_) return 0;
  // Example: a skin with 4 states and frame_ 4 draws frame 3; a skin with no states draws frame 0.
  return std::clamp(frame_, 0, std::max(1, aniSkin_->GetStates()) - 1);
}

void SAnimExternalImgBtn::OnNextFrame() {
  if (!aniSkin_) return;
  elapsed_ += kStep;
  // With interval 50 and kStep 10, a frame advances every 5 ticks; an interval of 10 or less
  // advances on every tick.
  if (elapsed_ >= interval_) {
    ++frame_;
    if (frame_ >= aniSkin_->GetStates()) {
      // With loop 0, frame_ stays equal to the state count after stopping, and GetDrawnFrame then
      // shows the last frame.
      if (loop_ != 0) frame_ = 0;
      else StopAnimation();
    }
    elapsed_ = 0;
  }
  Invalidate();
}

void SAnimExternalImgBtn::OnPaint(SRenderTarget* rt) {
  SExternalImgBtn::OnPaint(rt);
  if (!aniSkin_) return;
  const QRect client = GetClientRect();
  // The scale is a percentage: a 16 by 16 skin at 150 is drawn 24 by 24.
  const QSize size = aniSkin_->GetSkinSize() * GetScale() / 100;
  // The position is fixed on the first paint and kept afterwards: a client height of 30 and a skin
  // 20 high give y 5 and x 10.
  if (skinY_ < 0) skinY_ = (client.height() - size.height()) / 2;
  if (skinX_ < 0) skinX_ = 2 * skinY_;
  aniSkin_->Draw(rt, QRect(client.topLeft() + QPoint(skinX_, skinY_), size), GetDrawnFrame());
}

void SAnimExternalImgBtn::OnSize(UINT type, QSize size) {
  SExternalImgBtn::OnSize(type, size);
  if (!aniSkin_) StopAnimation();
}

void SAnimExternalImgBtn::OnDestroy() {
  StopAnimation();
  SExternalImgBtn::OnDestroy();
}

}  // namespace SOUI
