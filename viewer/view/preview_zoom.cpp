/*
 * Applies zoom steps to the image and keeps which ways remain, reversing mid-animation from the
 * zoom reached, and the zoom carried while locked.
 */
#include "viewer/view/preview_zoom.h"

#include "render/views/image_view.h"

namespace LM {

bool CPreviewZoom::Begin(ZoomDirection direction, IImageView* image) {
  if (!CanZoom(direction)) return false;
  directionIn_ = direction == ZoomDirection::kIn;
  // last_ still set means the previous step's animation has not ended, so turning back first saves
  // the zoom reached.
  if (last_ && *last_ != direction && image) image->SaveZoom();
  last_ = direction;
  return true;
}

bool CPreviewZoom::Apply(ZoomDirection direction, IImageView& image) {
  bool more = false;
  if (direction == ZoomDirection::kIn) {
    const bool zoomed = image.ZoomIn(&more, 0, nullptr, nullptr);
    canIn_ = more;
    // A step in always leaves room to step back out; only the way just taken can be spent.
    canOut_ = true;
    return zoomed;
  }
  const bool zoomed = image.ZoomOut(&more, 0, nullptr, nullptr);
  canIn_ = true;
  canOut_ = more;
  return zoomed;
}

void CPreviewZoom::ToggleLock(IImageView* image) {
  locked_ = !locked_;
  // The zoom is captured only on locking; unlocking keeps the last value.
  if (locked_ && image) lockedZoom_ = image->GetZoom();
}

void CPreviewZoom::FollowLock(IImageView& image) {
  if (locked_) lockedZoom_ = image.GetZoom();
}

}  // namespace LM
