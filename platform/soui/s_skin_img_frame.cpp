/*
 * Draws the frame of a state from the image list as a nine-grid. Margins come from "margin",
 * "margin-x" and "margin-y" and are clamped to the frame's size at draw time. Every other
 * attribute goes to the image list.
 */
#include "platform/soui/s_skin_img_frame.h"

#include <algorithm>
#include <vector>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

void SSkinImgFrame::_Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) {
  const QImage& image = ImageFor(rt);
  if (image.isNull()) return;
  QRect frame = FrameRectIn(image, state);
  // Margins that do not fit the frame would read outside it. They are in
  // logical pixels, as the frame's size is here.
  QSize size = GetSkinSize();
  // Left and top are capped at the frame's size, right and bottom at what is left. A 20-wide frame
  // with left 15 and right 10 gets left 15 and right 5.
  QMargins m(std::min(margins_.left(), size.width()), std::min(margins_.top(), size.height()),
             std::min(margins_.right(), size.width() - std::min(margins_.left(), size.width())),
             std::min(margins_.bottom(), size.height() - std::min(margins_.top(), size.height())));
  rt->DrawBitmap9Patch(rect, image, frame, m, alpha,
                       tile() ? SRenderTarget::Expand::Tile : SRenderTarget::Expand::Stretch);
}

HRESULT SSkinImgFrame::SetAttribute(const std::wstring& name, const std::wstring& value,
                                    BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  auto nonNegative = [](const std::wstring& text) { return std::max(0, IntFromString(text)); };
  if (key == L"margin") {
    std::vector<std::wstring> parts = SplitTrimmed(value, L',');
    // Any other count of parts leaves the margins as they were; negative parts become 0.
    if (parts.size() == 1) {
      int all = nonNegative(parts[0]);
      margins_ = QMargins(all, all, all, all);
    } else if (parts.size() == 4) {
      margins_ = QMargins(nonNegative(parts[0]), nonNegative(parts[1]), nonNegative(parts[2]),
                          nonNegative(parts[3]));
    }
  } else if (key == L"margin-x") {
    // One value sets both sides.
    margins_.setLeft(nonNegative(value));
    margins_.setRight(nonNegative(value));
  } else if (key == L"margin-y") {
    margins_.setTop(nonNegative(value));
    margins_.setBottom(nonNegative(value));
  } else {
    // "src", "states", "tile" and the rest are handled by the image list.
    return SSkinImgList::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_OK);
}

}  // namespace SOUI
