#pragma once
// The window that shows the shadow picture: a translucent, click-through
// tool window that never takes the focus, kept around its parent; or, where
// the desktop cannot show such a window, a click-through child covering the
// parent, drawing into the parent's transparent margin.

#include <QImage>
#include <QWidget>

#include "shadow/gdi_adapter.h"

namespace LM::edge {

class ShadowSurfaceWidget : public QWidget {
 public:
  enum class Kind { kTopLevel, kChild };
  ShadowSurfaceWidget(QWidget* parent, Kind kind);

  void SetPicture(const QImage& picture) { picture_ = picture; }
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

// Puts a shadow window at the position (screen coordinates for a window of
// its own, parent coordinates for a child) with the picture's size and shows
// the picture there. FALSE for a handle that is not a shadow window.
BOOL PushLayeredPicture(HWND window, POINT position, const QImage* picture);

}  // namespace LM::edge
