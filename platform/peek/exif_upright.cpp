/*
 * Turns an image stored in one of the EXIF orientations 2 to 8 upright with Qt mirrors and
 * rotations. Any other value, including 1, returns the stored image unchanged.
 */
#include "platform/peek/exif_upright.h"

#include <QTransform>

namespace LM {

QImage UprightByExifTag(const QImage& stored, int orientation) {
  const auto clockwise = [&stored] { return stored.transformed(QTransform().rotate(90)); };
  switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    // A quarter turn clockwise then a left-right flip, which swaps rows and columns.
    case 5: return clockwise().mirrored(true, false);
    case 6: return clockwise();
    case 7: return clockwise().mirrored(false, true);
    case 8: return stored.transformed(QTransform().rotate(270));
    default: return stored;
  }
}

}  // namespace LM
