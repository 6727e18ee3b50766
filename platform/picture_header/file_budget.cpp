#include "platform/picture_header/file_budget.h"

#include <algorithm>

#include "platform/picture_header/header_probes.h"

namespace LM {

std::uint64_t PlausibleFileBytes(std::uint64_t bytesPerPixel, const DeclaredExtent& extent) {
  const std::uint64_t pixels = std::min(extent.allFrames, kMaxAnimationPixels);
  const std::uint64_t frames = std::min<std::uint64_t>(extent.frames, kMaxAnimationFrames);
  return kFileSlackBytes + pixels * bytesPerPixel + frames * kFrameOverheadBytes;
}

HeaderFormat SniffHeaderFormat(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 16);
  if (h.Peeks("\xFF\xD8\xFF", 3)) return HeaderFormat::kJpeg;
  if (h.Peeks("\x89PNG\r\n\x1A\n", 8)) return HeaderFormat::kPng;
  if (h.Peeks("GIF87a", 6) || h.Peeks("GIF89a", 6)) return HeaderFormat::kGif;
  if (h.Peeks("BM", 2)) return HeaderFormat::kBmp;
  if (h.Peeks("II*\0", 4) || h.Peeks("MM\0*", 4) || h.Peeks("II+\0", 4) || h.Peeks("MM\0+", 4)) {
    return HeaderFormat::kTiff;
  }
  if (h.Peeks("RIFF", 4)) {
    base::ByteReader form = in.At(8, 4);
    if (form.Peeks("WEBP", 4)) return HeaderFormat::kWebp;
  }
  if (h.Peeks("\0\0\1\0", 4)) return HeaderFormat::kIco;
  if (h.Peeks("8BPS", 4)) return HeaderFormat::kPsd;
  if (h.size() >= 2 && h.current()[0] == 'P') {
    const std::uint8_t kind = h.current()[1];
    if (kind >= '1' && kind <= '3') return HeaderFormat::kPnmText;
    if (kind >= '4' && kind <= '6') return HeaderFormat::kPnmRaw;
  }
  return HeaderFormat::kUnknown;
}

std::optional<std::uint64_t> HeaderFileBudget(HeaderFormat format, HeaderBytes& in) {
  std::optional<DeclaredExtent> extent;
  std::uint64_t perPixel = kRasterBytesPerPixel;
  switch (format) {
    case HeaderFormat::kJpeg: extent = ProbeJpegHeader(in); break;
    case HeaderFormat::kPng: extent = ProbePngHeader(in); break;
    case HeaderFormat::kBmp: extent = ProbeBmpHeader(in); break;
    case HeaderFormat::kTga: extent = ProbeTgaHeader(in); break;
    case HeaderFormat::kPnmRaw: extent = ProbePnmHeader(in); break;
    case HeaderFormat::kPnmText:
      extent = ProbePnmHeader(in);
      perPixel = kTextSampleBytesPerPixel;
      break;
    // Every page and every icon image, each at its own size.
    case HeaderFormat::kTiff: extent = ProbeTiffHeader(in, true); break;
    case HeaderFormat::kIco: extent = ProbeIcoHeader(in, true); break;
    case HeaderFormat::kGif:
      if (const auto screen = ReadGifScreenPixels(in)) extent = AnimationExtent(*screen);
      perPixel = kGifBytesPerPixel;
      break;
    case HeaderFormat::kWebp:
      extent = ProbeWebpHeader(in);
      if (extent && WebpIsAnimated(in)) extent = AnimationExtent(extent->largestFrame);
      break;
    // Layers of any number, each as large as it likes.
    case HeaderFormat::kPsd:
      if (!ProbePsdHeader(in)) return std::nullopt;
      return kUnsizedFileBytes;
    case HeaderFormat::kUnknown: return kUnsizedFileBytes;
  }
  if (!extent || extent->largestFrame == 0) return std::nullopt;
  return PlausibleFileBytes(perPixel, *extent);
}

}  // namespace LM
