#pragma once
// The next-picture button over the right edge of the image view.

#include "viewer/frame/arrow_ui_wnd.h"

namespace LM {

class CNextUiWnd : public CArrowUiWnd {
 public:
  static constexpr std::uint32_t kHoverFlag = 0x20;
  static constexpr std::uint32_t kNormalFlags = 0x10 | 0x40;

  CNextUiWnd(IPreviewHost* mainWnd, std::function<void()> stepNext);
};

}  // namespace LM
