#pragma once
// The previous-picture button over the left edge of the image view.

#include "viewer/frame/arrow_ui_wnd.h"

namespace LM {

class CPrevUiWnd : public CArrowUiWnd {
 public:
  static constexpr std::uint32_t kHoverFlag = 0x08;
  static constexpr std::uint32_t kNormalFlags = 0x02 | 0x04;

  CPrevUiWnd(IPreviewHost* mainWnd, std::function<void()> stepPrevious);
};

}  // namespace LM
