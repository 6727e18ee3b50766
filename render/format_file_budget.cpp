#include "render/format_file_budget.h"

namespace LM {

namespace {

// The most bytes one pixel takes in the format's own coding, for the
// formats whose size the probes of the picture header do not read; 0 where
// the declared size does not bound the file (layers, pages, free text, raw
// sensor data).
std::uint64_t CodedBytesPerPixel(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_PCX:
    case FIF_SGI:
    case FIF_WBMP:
    case FIF_J2K:
    case FIF_JP2:
    case FIF_HDR:
    case FIF_PFM:
      return kRasterBytesPerPixel;
    default: return 0;
  }
}

}  // namespace

std::optional<HeaderFormat> HeaderFormatOf(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_JPEG: return HeaderFormat::kJpeg;
    case FIF_PNG: return HeaderFormat::kPng;
    case FIF_GIF: return HeaderFormat::kGif;
    case FIF_BMP: return HeaderFormat::kBmp;
    case FIF_TIFF: return HeaderFormat::kTiff;
    case FIF_WEBP: return HeaderFormat::kWebp;
    case FIF_ICO: return HeaderFormat::kIco;
    case FIF_PBM: case FIF_PGM: case FIF_PPM: return HeaderFormat::kPnmText;
    case FIF_PBMRAW: case FIF_PGMRAW: case FIF_PPMRAW: return HeaderFormat::kPnmRaw;
    case FIF_TARGA: return HeaderFormat::kTga;
    case FIF_PSD: return HeaderFormat::kPsd;
    default: return std::nullopt;
  }
}

std::uint64_t FormatFileBudget(FREE_IMAGE_FORMAT fif, HeaderBytes& in,
                               const std::function<std::optional<DeclaredExtent>()>& declared) {
  if (const std::optional<HeaderFormat> format = HeaderFormatOf(fif)) {
    return HeaderFileBudget(*format, in).value_or(kUnsizedFileBytes);
  }
  const std::uint64_t perPixel = CodedBytesPerPixel(fif);
  if (perPixel != 0 && declared) {
    const std::optional<DeclaredExtent> extent = declared();
    if (extent && extent->largestFrame != 0) return PlausibleFileBytes(perPixel, *extent);
  }
  return kUnsizedFileBytes;
}

}  // namespace LM
