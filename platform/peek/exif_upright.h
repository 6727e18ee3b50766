#pragma once
// A preview stood upright as an EXIF orientation tag (1 to 8) says, for the
// pictures whose readers leave the tag to their caller (a JPEG's APP1
// segment, a PNG's eXIf chunk, a WebP's EXIF chunk), read by the one reader
// of the tag (exif_orientation_tag.h).

#include <QImage>

namespace LM {

QImage UprightByExifTag(const QImage& stored, int orientation);

}  // namespace LM
