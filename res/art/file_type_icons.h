#pragma once
// The file-association icons: one per picture family, a page with a folded
// corner and a coloured band naming the family. Letters are our own stroke
// letters, so the icons need no font and look the same on every machine.

#include <string>

#include "res/art/picture.h"

namespace LM::art {

enum class FileFamily { Bmp, Gif, Jpg, Png, Psd, Tif, Common };

IconDraw FileTypeIcon(FileFamily family);

// The band's label of a family ("JPG"); empty for the common icon.
std::string FamilyLabel(FileFamily family);

// Draws text (capital letters of the labels only) with its top-left at
// origin, letters letterHeight pixels high; returns the width drawn.
double DrawStrokeText(QPainter& painter, const std::string& text, QPointF origin,
                      double letterHeight, const QColor& color, double strokePx);
double StrokeTextWidth(const std::string& text, double letterHeight);

}  // namespace LM::art
