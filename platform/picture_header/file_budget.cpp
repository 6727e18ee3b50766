#include "platform/picture_header/file_budget.h"

#include <algorithm>

#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/icon_directory.h"
#include "platform/picture_header/helper_format_probes.h"
#include "platform/picture_header/png_chunks.h"
#include "platform/picture_header/riff_chunks.h"

namespace LM {

std::uint64_t PlausibleFileBytes(std::uint64_t bytesPerPixel, const DeclaredExtent& extent) {
  const std::uint64_t pixels = std::min(extent.allFrames, kMaxAnimationPixels);
  const std::uint64_t frames = std::min<std::uint64_t>(extent.frames, kMaxAnimationFrames);
  return kFileSlackBytes + pixels * bytesPerPixel + frames * kFrameOverheadBytes;
}

HeaderFormat SniffHeaderFormat(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 16);
  if (h.Peeks("\xFF\xD8\xFF", 3)) return HeaderFormat::kJpeg;
  if (h.Peeks(kPngSignature.data(), kPngSignature.size())) return HeaderFormat::kPng;
  if (h.Peeks("GIF87a", 6) || h.Peeks("GIF89a", 6)) return HeaderFormat::kGif;
  if (h.Peeks("BM", 2)) return HeaderFormat::kBmp;
  if (h.Peeks("II*\0", 4) || h.Peeks("MM\0*", 4) || h.Peeks("II+\0", 4) || h.Peeks("MM\0+", 4)) {
    return HeaderFormat::kTiff;
  }
  if (h.Peeks("RIFF", 4) && ReadRiffForm(in, "WEBP")) return HeaderFormat::kWebp;
  // An icon, or a cursor: the same directory of the same pictures.
  if (h.Peeks("\0\0\1\0", 4)) return HeaderFormat::kIco;
  // Read last: the look at its entry takes the window `h` reads from.
  if (h.Peeks("\0\0\2\0", 4)) return HasIconSignature(in) ? HeaderFormat::kIco : HeaderFormat::kUnknown;
  if (h.Peeks("8BPS", 4)) return HeaderFormat::kPsd;
  if (h.Peeks("#?", 2)) return HeaderFormat::kRadiance;
  if (h.Peeks("\xFF\x4F\xFF\x51", 4)) return HeaderFormat::kJ2k;
  if (h.Peeks("\0\0\0\x0CjP  \r\n\x87\n", 12)) return HeaderFormat::kJp2;
  if (h.Peeks("\x01\xDA", 2)) return HeaderFormat::kSgi;
  // No blank need follow the signature: the first number, or a comment,
  // may touch it.
  if (h.size() >= 2 && h.current()[0] == 'P') {
    const std::uint8_t kind = h.current()[1];
    if ((kind >= '1' && kind <= '7') || kind == 'F' || kind == 'f') return HeaderFormat::kNetpbm;
  }
  return HeaderFormat::kUnknown;
}

std::optional<DeclaredExtent> ProbeDeclaredPictures(HeaderFormat format, HeaderBytes& in,
                                                    bool allFrames) {
  switch (format) {
    case HeaderFormat::kJpeg: return ProbeJpegHeader(in);
    case HeaderFormat::kPng: return ProbePngHeader(in);
    case HeaderFormat::kBmp: return ProbeBmpHeader(in);
    case HeaderFormat::kWebp: return ProbeWebpHeader(in);
    case HeaderFormat::kTiff: return ProbeTiffHeader(in, allFrames);
    case HeaderFormat::kIco: return ProbeIcoHeader(in, allFrames);
    case HeaderFormat::kGif:
      if (const auto screen = ReadGifScreenPixels(in)) return ExtentOfOne(*screen, 1);
      return std::nullopt;
    case HeaderFormat::kNetpbm:
      if (const auto raster = ProbeNetpbmRaster(in)) return ExtentOfOne(raster->width, raster->height);
      return std::nullopt;
    case HeaderFormat::kTga: return ProbeTgaHeader(in);
    case HeaderFormat::kPsd: return ProbePsdHeader(in);
    case HeaderFormat::kRadiance: return ProbeRadianceHeader(in);
    case HeaderFormat::kJ2k: return ProbeJ2kHeader(in);
    case HeaderFormat::kJp2: return ProbeJp2Header(in);
    case HeaderFormat::kSgi: return ProbeSgiHeader(in);
    case HeaderFormat::kPcx: return ProbePcxHeader(in);
    case HeaderFormat::kWbmp: return ProbeWbmpHeader(in);
    case HeaderFormat::kUnknown: break;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> HeaderFileBudget(HeaderFormat format, HeaderBytes& in) {
  std::optional<DeclaredExtent> extent;
  std::uint64_t perPixel = kRasterBytesPerPixel;
  switch (format) {
    case HeaderFormat::kPng:
      extent = ProbePngHeader(in);
      if (extent) {
        const std::uint64_t frames = ReadApngFrameCount(in);
        if (frames > 1) extent = AnimationExtent(extent->largestFrame, frames);
      }
      break;
    // A binary raster and a PFM's floats have one length: the header, the
    // raster and the slack for trailing bytes bound the file exactly.
    case HeaderFormat::kNetpbm: {
      const std::optional<NetpbmRaster> raster = ProbeNetpbmRaster(in);
      if (!raster) return std::nullopt;
      if (!raster->text) {
        return SaturatedAdd(raster->rasterStart, std::min(raster->rasterBytes, UINT64_MAX / 2)) +
               kFileSlackBytes;
      }
      extent = ExtentOfOne(raster->width, raster->height);
      perPixel = kTextSampleBytesPerPixel;
      break;
    }
    // Every page, sub-picture and declared field, each at its own size:
    // readers seek to what they read.
    case HeaderFormat::kTiff: {
      const std::optional<TiffContents> tiff = ReadTiffContents(in);
      if (!tiff || tiff->pages.largestFrame == 0) return std::nullopt;
      DeclaredExtent all = tiff->pages;
      all.allFrames = SaturatedAdd(all.allFrames, tiff->childPixels);
      return SaturatedAdd(PlausibleFileBytes(perPixel, all), tiff->dataBytes);
    }
    case HeaderFormat::kGif:
      if (const auto screen = ReadGifScreenPixels(in)) extent = AnimationExtent(*screen);
      perPixel = kGifBytesPerPixel;
      break;
    case HeaderFormat::kWebp:
      extent = ProbeWebpHeader(in);
      if (extent && WebpIsAnimated(in)) extent = AnimationExtent(extent->largestFrame);
      break;
    // Layers of any number, each as large as it likes, within the length
    // their section declares; then the merged picture, each channel at
    // twice its samples for the run-length coding's worst case.
    case HeaderFormat::kPsd: {
      const std::optional<PsdContents> psd = ReadPsdContents(in);
      if (!psd) return std::nullopt;
      return SaturatedAdd(PlausibleFileBytes(psd->channels * psd->sampleBytes * 2, psd->canvas),
                          psd->sectionBytes);
    }
    case HeaderFormat::kUnknown: return kUnsizedFileBytes;
    default: extent = ProbeDeclaredPictures(format, in, true); break;
  }
  if (!extent || extent->largestFrame == 0) return std::nullopt;
  return PlausibleFileBytes(perPixel, *extent);
}

}  // namespace LM
