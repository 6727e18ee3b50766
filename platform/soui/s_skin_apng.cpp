/*
 * Reads this skin's frames with the APNG decoder and converts each frame to premultiplied ARGB,
 * keeping its delay in milliseconds.
 */
#include "platform/soui/s_skin_apng.h"

#include "platform/soui/apng_decoder.h"

namespace SOUI {

bool SSkinAPNG::DecodeFrames(const QByteArray& bytes, std::vector<Frame>* frames) const {
  std::vector<ApngFrame> decoded;
  // Nothing is pushed on failure, so LoadFrames shows the PNG's still picture.
  if (!DecodeApngFrames(bytes, &decoded)) return false;
  for (const ApngFrame& frame : decoded)
    frames->push_back({frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                       frame.delayMs});
  return true;
}

}  // namespace SOUI
