#pragma once
// Something animated: told every tick of its host's timeline.

namespace SOUI {

class ITimelineHandler {
 public:
  virtual ~ITimelineHandler() = default;
  virtual void OnNextFrame() = 0;
};

}  // namespace SOUI
