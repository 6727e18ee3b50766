/*
 * Picks the decoder by the data's signature, trying PNG before BMP; data matching neither returns
 * false.
 */
#include "shadow/picture_decoder.h"

#include "shadow/bmp_reader.h"
#include "shadow/png_reader.h"

namespace LM::edge {

bool DecodePicture(const BYTE* data, size_t length, DecodedPicture* out) {
  if (IsPng(data, length)) return DecodePng(data, length, out);
  if (IsBmp(data, length)) return DecodeBmp(data, length, out);
  return false;
}

}  // namespace LM::edge
