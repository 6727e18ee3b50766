/*
 * Fits a picture on the printed page: the margins, given in the page setup's units, are scaled to
 * device pixels axis by axis, the space between them is filled as far as the picture's aspect
 * allows, and the result is centred there.
 */
#include "render/output/print_layout.h"

#include <cstdint>

namespace LM {

namespace {

// margin x device / paper, multiplication first, in a range that cannot
// overflow.
LONG ToDevice(LONG margin, LONG device, LONG paper) {
  // Multiplied in 64 bits so a large margin times a large device size cannot overflow before the
  // division. Example: margin 1000, device 4960, paper 21000 gives 4960000 / 21000 = 236.
  return static_cast<LONG>(static_cast<std::int64_t>(margin) * device / paper);
}

}  // namespace

PrintPlacement PlacePictureOnPage(const PageMetrics& page, SIZE picture, RECT* placed) {
  const LONG hr = page.device.cx, vr = page.device.cy;
  if (hr <= 0 || vr <= 0 || page.paper.cx <= 0 || page.paper.cy <= 0) {
    return PrintPlacement::kNoDeviceSize;
  }
  if (picture.cx <= 0 || picture.cy <= 0) return PrintPlacement::kNoPicture;
  const LONG left = ToDevice(page.margins.left, hr, page.paper.cx);
  const LONG right = ToDevice(page.margins.right, hr, page.paper.cx);
  const LONG top = ToDevice(page.margins.top, vr, page.paper.cy);
  const LONG bottom = ToDevice(page.margins.bottom, vr, page.paper.cy);
  // The +1 keeps at least one device pixel between opposite margins.
  if (left < 0 || right < 0 || top < 0 || bottom < 0 || left + right + 1 > hr ||
      top + bottom + 1 > vr) {
    return PrintPlacement::kMarginsTooLarge;
  }
  const LONG w = hr - left - right;
  const LONG h = vr - top - bottom;
  const float aspect = static_cast<float>(picture.cx) / static_cast<float>(picture.cy);
  LONG fitW = w, fitH = h;
  // Example: space 4000 x 6000, picture 3000 x 2000 (aspect 1.5). The space's ratio, about 0.67,
  // is not larger, so the width fills: fitH = 4000 / 1.5 = 2666, and top gains (6000 - 2666) / 2 =
  // 1667.
  if (static_cast<float>(w) / static_cast<float>(h) > aspect) {
    fitW = static_cast<LONG>(static_cast<float>(h) * aspect);
  } else {
    fitH = static_cast<LONG>(static_cast<float>(w) / aspect);
  }
  // A very thin picture can truncate to zero pixels on one side.
  if (fitW <= 0 || fitH <= 0) return PrintPlacement::kMarginsTooLarge;
  if (placed) {
    placed->left = left + (w - fitW) / 2;
    placed->top = top + (h - fitH) / 2;
    placed->right = placed->left + fitW;
    placed->bottom = placed->top + fitH;
  }
  return PrintPlacement::kPlaced;
}

}  // namespace LM
