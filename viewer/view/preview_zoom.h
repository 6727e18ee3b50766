#pragma once
// The zoom state of the image view: which ways it can still zoom, the way
// it zooms now, the point it zooms about, whether the picture is zoomed
// away from its fit, and the locked zoom carried from picture to picture.
// A step in and a step out are one operation with a direction.

#include <optional>

#include "platform/win/win_types.h"

namespace LM {

class IImageView;

enum class ZoomDirection { kIn, kOut };

class CPreviewZoom {
 public:
  // The start of a step: false when that way is spent. Turning back
  // mid-animation starts from the zoom reached so far.
  bool Begin(ZoomDirection direction, IImageView* image);
  // The picture's next level that way; false when it did not change. Sets
  // which ways are left.
  bool Apply(ZoomDirection direction, IImageView& image);
  // The animation reached its level: the next step turns back freely.
  void AnimationEnded() { last_.reset(); }

  bool CanZoom(ZoomDirection direction) const {
    return direction == ZoomDirection::kIn ? canIn_ : canOut_;
  }
  void Enable(bool enabled) { canIn_ = canOut_ = enabled; }
  bool DirectionIn() const { return directionIn_; }
  void SetDirectionIn(bool in) { directionIn_ = in; }

  POINT Anchor() const { return anchor_; }
  void SetAnchor(POINT anchor) { anchor_ = anchor; }
  bool IsZoomed() const { return zoomed_; }
  void SetZoomed(bool zoomed) { zoomed_ = zoomed; }

  bool IsLocked() const { return locked_; }
  void ToggleLock(IImageView* image);
  double LockedZoom() const { return lockedZoom_; }
  // While locked, the zoom of the picture is the one carried on.
  void FollowLock(IImageView& image);

 private:
  bool canIn_ = true;
  bool canOut_ = true;
  bool directionIn_ = false;
  std::optional<ZoomDirection> last_;
  POINT anchor_{};
  bool zoomed_ = false;
  bool locked_ = false;
  double lockedZoom_ = 1.0;
};

}  // namespace LM
