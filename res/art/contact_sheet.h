#pragma once
// One overview picture of every drawn picture at 2x, each on a checkerboard
// so translucency shows, labelled with its folder and name, for reviewing
// the look. Labels need a font, so an application object must exist; without
// one the sheet is drawn unlabelled.

#include <QImage>

namespace LM::art {

QImage DrawContactSheet();

}  // namespace LM::art
