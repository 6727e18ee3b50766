#pragma once
// The everyday picture formats, decoded in the viewer's own process behind
// the header checks so a first paint never waits for a process start. Every
// other format goes to the decode helper process (isolated_decoder.h).

#include <FreeImage.h>

namespace LM {

inline bool DecodedInProcess(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_JPEG:
    case FIF_PNG:
    case FIF_GIF:
    case FIF_BMP:
    case FIF_WEBP:
    case FIF_TIFF:
    case FIF_ICO:
      return true;
    default:
      return false;
  }
}

}  // namespace LM
