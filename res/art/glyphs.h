#pragma once
// The suite's one icon set. Every glyph is drawn on a 20 x 20 design grid,
// mapped onto the box it is given; the stroke width is given in pixels so
// a glyph keeps the house stroke whatever box size it is drawn at.

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace LM::art {

enum class Glyph {
  Close,
  Minimize,
  Maximize,
  Restore,
  Menu,
  ZoomIn,
  ZoomOut,
  FitView,
  Previous,
  Next,
  SlideShow,
  Play,
  Pause,
  RotateLeft,
  RotateRight,
  Delete,
  Toolbox,
  FullScreen,
  ExitFullScreen,
  Settings,
  Plus,
  Minus,
  FramePrevious,
  FrameNext,
  Check,
  Picture,
  FolderOpen,
  Grip,
  Download,
  User,
};

void DrawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color,
               double strokePx);

}  // namespace LM::art
