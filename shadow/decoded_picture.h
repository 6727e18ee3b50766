#pragma once
// A picture as the decoders hand it over.

#include <QImage>

namespace LM::edge {

struct DecodedPicture {
  // QImage::Format_ARGB32: straight (not premultiplied) alpha.
  QImage pixels;
  // The file carried transparency (an alpha channel or a transparent colour).
  bool hasAlpha = false;
};

}  // namespace LM::edge
