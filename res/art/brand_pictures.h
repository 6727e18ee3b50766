#pragma once
// The suite's own mark and the pictures built on it: the caption logo, the
// program icons (viewer, settings program, updater), the about banner, the
// empty page shown while no picture is open, and the small placeholders of
// the tool-box buttons and the user face.

#include <QPainter>
#include <QRectF>

#include "res/art/picture.h"

namespace LM::art {

// The mark: an accent tile holding a stylised picture (sun and hills).
void DrawLogoMark(QPainter& painter, const QRectF& box);

enum class Badge { None, Settings, Update };

// A program icon at size x size pixels: the mark, with a badge for the
// settings program and the updater.
IconDraw ProgramIcon(Badge badge);

FrameDraw LogoPicture();
FrameDraw AboutBanner();
FrameDraw EmptyPage();
FrameDraw ToolboxPlaceholder();
FrameDraw DownloadSpinner(int frames);
FrameDraw DefaultFace();
FrameDraw UpdateBadge();

}  // namespace LM::art
