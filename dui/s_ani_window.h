#pragma once
// A panel that opens and closes by growing and shrinking its height over
// "steps" frames of its host's timeline whenever it is shown or hidden.
// The progress follows "Interpolator" (a class name, linear by default);
// other attributes the interpolator takes are its own. A request while an
// animation runs is dropped; a panel never laid out shows and hides at once.

#include <memory>
#include <string>

#include "dui/s_interpolator.h"
#include "platform/soui/s_window.h"
#include "platform/soui/timeline_handler.h"

namespace SOUI {

class SAniWindow : public SWindow, public ITimelineHandler {
  SOUI_CLASS_NAME(SAniWindow, SWindow, L"AniWindow")
 public:
  enum Mode { kIdle = 0, kOpening = 1, kClosing = 2 };

  SAniWindow();
  ~SAniWindow() override;

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  void OnRelayout(const QRect& rect) override;
  void OnNextFrame() override;

  void SetAnimate(bool on) { animate_ = on; }
  Mode GetMode() const { return mode_; }
  int GetSteps() const { return steps_; }
  QSize GetFullSize() const { return full_; }
  // The height for a step of the running animation.
  int HeightForStep(int step) const;

 protected:
  void OnShowWindow(BOOL show, UINT status) override;
  void OnDestroy() override;

 private:
  void Stop();
  // Shows or hides through the toolkit without taking it as a request.
  void SetVisibleQuietly(bool visible);

  std::unique_ptr<SInterpolator> interpolator_;
  int steps_ = 20;
  int step_ = 0;
  QSize full_{0, 0};
  Mode mode_ = kIdle;
  int height_ = 0;
  bool animate_ = true;
  bool quiet_ = false;
  SHostWnd* registered_ = nullptr;
};

}  // namespace SOUI
