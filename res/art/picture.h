#pragma once
// What one drawn picture is: where it goes, its size and state frames, and
// the code that draws it. Drawing happens in 1x units; rendering at 2x
// scales the painter, so both scales come from the same vector paths.

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

namespace LM::art {

// Draws one state frame into rect (1x units, the frame's own rectangle).
using FrameDraw = std::function<void(QPainter& painter, const QRectF& rect, int frame)>;

struct Picture {
  std::string name;                  // file stem: <folder>/<name>.png and <name>@2x.png
  std::vector<std::string> folders;  // output folders, relative to the art folder
  QSize frame;                       // one frame at 1x
  int frames = 1;                    // state frames side by side
  FrameDraw draw;
  QPoint hotspot{-1, -1};  // cursors only, at 1x
  bool onDark = false;     // made to sit on the dark popups over a picture
};

// Draws one icon at exactly size x size pixels.
using IconDraw = std::function<void(QPainter& painter, int size)>;

// A Windows-style icon file holding one PNG entry per size.
struct IconFile {
  std::string name;  // file stem: <folder>/<name>.ico
  std::vector<std::string> folders;
  IconDraw draw;
};

inline constexpr int kIconSizes[] = {16, 32, 48, 256};

// All frames side by side at the given scale (1 or 2).
QImage RenderPicture(const Picture& picture, int scale);

QImage RenderIcon(const IconFile& icon, int size);

}  // namespace LM::art
