/*
 * Decodes the bytes into frames with their delays, converted to premultiplied ARGB; returns false,
 * adding no frames, when the decoder rejects the data.
 */
#include "dui/s_skin_apng.h"

#include "render/frames/apng_frames.h"

namespace SOUI {

bool SSkinAPNG::DecodeFrames(const QByteArray& bytes, std::vector<Frame>* frames) const {
  std::vector<LM::ApngFrame> decoded;
  if (!LM::DecodeApngFrames(bytes, &decoded)) return false;
  for (const LM::ApngFrame& frame : decoded)
    frames->push_back({frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                       frame.delayMs});
  return true;
}

}  // namespace SOUI
