/*
 * Animates the panel's height when it is shown or hidden. OnShowWindow picks opening or closing
 * and registers the panel with the host's timeline. OnNextFrame then advances a step, takes the
 * height from HeightForStep and requests a relayout, and OnRelayout lays the panel out at that
 * height. Stop ends a run and unregisters from the host it registered with. SetVisibleQuietly
 * changes visibility without being taken as a new request.
 */
#include "dui/s_ani_window.h"

#include <algorithm>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

SAniWindow::SAniWindow() : interpolator_(std::make_unique<SLinearInterpolator>()) {}

SAniWindow::~SAniWindow() { Stop(); }

HRESULT SAniWindow::SetAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  if (key == L"interpolator") {
    interpolator_ = CreateInterpolator(value);
    return S_FALSE;
  }
  // Interpolator attributes get the name as written and are tried before "steps" and the base
  // class.
  if (interpolator_ && interpolator_->SetAttribute(name, value)) return S_FALSE;
  if (key != L"steps") return SWindow::SetAttribute(name, value, loading);
  // Step sizes divide by it.
  steps_ = std::max(1, IntFromString(value, 20));
  return AfterAttribute(name, value, loading, S_FALSE);
}

int SAniWindow::HeightForStep(int step) const {
  // Example: 20 steps, step 5, linear gives progress 0.25; with a full height of 200 that is 50
  // while opening and 150 while closing.
  const float progress = interpolator_->getInterpolation(static_cast<float>(step) / steps_);
  const int size = static_cast<int>(progress * full_.height());
  return mode_ == kClosing ? full_.height() - size : size;
}

void SAniWindow::OnRelayout(const QRect& rect) {
  // The full size is recorded only while idle, so the animated heights never replace the target.
  if (mode_ == kIdle) {
    full_ = rect.size();
    SWindow::OnRelayout(rect);
    return;
  }
  // While animating, position and width come from the layout and only the height comes from the
  // current step.
  SWindow::OnRelayout(QRect(rect.topLeft(), QSize(rect.width(), height_)));
}

void SAniWindow::SetVisibleQuietly(bool visible) {
  quiet_ = true;
  SetVisible(visible ? TRUE : FALSE);
  quiet_ = false;
}

void SAniWindow::OnShowWindow(BOOL show, UINT status) {
  SWindow::OnShowWindow(show, status);
  if (quiet_) return;
  if (mode_ != kIdle) {
    // Dropped: the toolkit has already changed the visibility, so undo it.
    if (!show) SetVisibleQuietly(true);
    return;
  }
  // Only a show change with status 0 animates; with animate off, or before any layout (full size
  // zero), the change is immediate.
  if (status != 0 || !animate_ || full_.width() <= 0 || full_.height() <= 0) return;
  mode_ = show ? kOpening : kClosing;
  // Closing leaves the panel on the screen until its last frame.
  if (!show) SetVisibleQuietly(true);
  step_ = 0;
  height_ = HeightForStep(0);
  if (SHostWnd* host = GetContainer(); host && host->RegisterTimelineHandler(this))
    registered_ = host;
  RequestRelayout();
}

void SAniWindow::OnNextFrame() {
  if (mode_ == kIdle) return;
  ++step_;
  height_ = HeightForStep(step_);
  RequestRelayout();
  repaint();
  // The run lasts steps_ frames; on the last frame step_ equals steps_, giving progress 1 (full
  // height opening, zero closing).
  if (step_ < steps_) return;
  const bool closing = mode_ == kClosing;
  Stop();
  // The panel is hidden only after the last frame, and quietly, so the hide is not taken as a new
  // request.
  if (closing) {
    Invalidate();
    SetVisibleQuietly(false);
  }
}

void SAniWindow::Stop() {
  step_ = 0;
  mode_ = kIdle;
  if (registered_) registered_->UnregisterTimelineHandler(this);
  registered_ = nullptr;
}

void SAniWindow::OnDestroy() {
  Stop();
  SWindow::OnDestroy();
}

}  // namespace SOUI
