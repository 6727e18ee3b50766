#include "render/format_file_budget.h"

#include <algorithm>

#include "platform/picture_header/helper_format_probes.h"

namespace LM {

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
    case FIF_PFM: return HeaderFormat::kPfm;
    case FIF_HDR: return HeaderFormat::kRadiance;
    case FIF_J2K: return HeaderFormat::kJ2k;
    case FIF_JP2: return HeaderFormat::kJp2;
    case FIF_SGI: return HeaderFormat::kSgi;
    case FIF_PCX: return HeaderFormat::kPcx;
    case FIF_WBMP: return HeaderFormat::kWbmp;
    default: return std::nullopt;
  }
}

bool IsNetpbmFormat(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_PBM: case FIF_PBMRAW: case FIF_PGM: case FIF_PGMRAW: case FIF_PPM: case FIF_PPMRAW:
    case FIF_PFM:
      return true;
    default:
      return false;
  }
}

std::uint64_t FormatFileBudget(FREE_IMAGE_FORMAT fif, HeaderBytes& in) {
  // A binary netpbm raster and a PFM's floats have one length: the header,
  // the raster and the slack for trailing bytes bound the file exactly.
  // By the content, not the id: a raw raster may come under a text kind's.
  if (IsNetpbmFormat(fif)) {
    if (const std::optional<NetpbmRaster> raster = ProbeNetpbmRaster(in); raster && !raster->text) {
      return raster->rasterStart + std::min(raster->rasterBytes, UINT64_MAX / 2) + kFileSlackBytes;
    }
  }
  if (const std::optional<HeaderFormat> format = HeaderFormatOf(fif)) {
    return HeaderFileBudget(*format, in).value_or(kUnsizedFileBytes);
  }
  // Most camera raw files are TIFFs whose sensor data sits in a
  // sub-picture: held to what their directories declare, and never below
  // the ceiling of the raw files that are not.
  if (fif == FIF_RAW && SniffHeaderFormat(in) == HeaderFormat::kTiff) {
    return std::max(HeaderFileBudget(HeaderFormat::kTiff, in).value_or(0), kUnsizedFileBytes);
  }
  return kUnsizedFileBytes;
}

}  // namespace LM
