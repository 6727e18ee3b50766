#pragma once
// A picture button that also plays a frame-by-frame skin ("aniSkin", each
// state a frame) on its host's timeline: "interval" ms per frame (ticks of
// 10 ms), "loop" non-zero repeats, zero stops on the last frame. The frame
// is drawn at its own size, centred across the height and twice that from
// the left, placed once on the first paint.

#include <string>

#include "dui/s_external_img_btn.h"
#include "platform/soui/timeline_handler.h"

namespace SOUI {

class SAnimExternalImgBtn : public SExternalImgBtn, public ITimelineHandler {
  SOUI_CLASS_NAME(SAnimExternalImgBtn, SExternalImgBtn, L"animextimgbtn")
 public:
  static constexpr int kStep = 10;

  ~SAnimExternalImgBtn() override;

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  // Frame 0, no time elapsed, ticking on the host's timeline.
  void StartAnimation();
  void StopAnimation();
  bool IsAnimating() const { return registered_ != nullptr; }

  SSkinObjBase* GetAniSkin() const { return aniSkin_.get(); }
  int GetFrame() const { return frame_; }
  // The frame drawn: the current one, never past the skin's last.
  int GetDrawnFrame() const;

  void OnNextFrame() override;

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnSize(UINT type, QSize size) override;
  void OnDestroy() override;

 private:
  SAutoRefPtr<SSkinObjBase> aniSkin_;
  int interval_ = 50;
  int loop_ = -1;
  int skinX_ = -1;
  int skinY_ = -1;
  int frame_ = 0;
  int elapsed_ = 0;
  // The host the handler is registered with, so that it is always
  // unregistered from the same one.
  SHostWnd* registered_ = nullptr;
};

}  // namespace SOUI
