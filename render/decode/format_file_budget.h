#pragma once
// The file budget of a picture in one of FreeImage's formats, read by our
// own header probes; formats whose header declares nothing that bounds the
// file are held to a fixed ceiling. Without Qt or FreeImage's code, so the
// decode helper process applies the same budget.

#include <FreeImage.h>

#include <cstdint>
#include <optional>

#include "platform/picture_header/declared_extent.h"
#include "platform/picture_header/file_budget.h"

namespace LM {

// Which of our own header probes reads each FreeImage format: the one
// table the viewer's probe, the decode helper's and the read-ahead's cost
// all go by. A netpbm id stands for every kind (the library names a file
// by its first id whatever kind its signature is); the first row of a
// probe is the format it stands for.
struct FormatProbe {
  FREE_IMAGE_FORMAT fif;
  HeaderFormat format;
};
inline constexpr FormatProbe kFormatProbes[] = {
    {FIF_JPEG, HeaderFormat::kJpeg},     {FIF_PNG, HeaderFormat::kPng},
    {FIF_GIF, HeaderFormat::kGif},       {FIF_BMP, HeaderFormat::kBmp},
    {FIF_TIFF, HeaderFormat::kTiff},     {FIF_WEBP, HeaderFormat::kWebp},
    {FIF_ICO, HeaderFormat::kIco},       {FIF_PBM, HeaderFormat::kNetpbm},
    {FIF_PBMRAW, HeaderFormat::kNetpbm}, {FIF_PGM, HeaderFormat::kNetpbm},
    {FIF_PGMRAW, HeaderFormat::kNetpbm}, {FIF_PPM, HeaderFormat::kNetpbm},
    {FIF_PPMRAW, HeaderFormat::kNetpbm}, {FIF_PFM, HeaderFormat::kNetpbm},
    {FIF_TARGA, HeaderFormat::kTga},     {FIF_PSD, HeaderFormat::kPsd},
    {FIF_HDR, HeaderFormat::kRadiance},  {FIF_J2K, HeaderFormat::kJ2k},
    {FIF_JP2, HeaderFormat::kJp2},       {FIF_SGI, HeaderFormat::kSgi},
    {FIF_PCX, HeaderFormat::kPcx},       {FIF_WBMP, HeaderFormat::kWbmp},
};

// The format our own header probes read for this FreeImage format.
constexpr std::optional<HeaderFormat> HeaderFormatOf(FREE_IMAGE_FORMAT fif) {
  for (const FormatProbe& row : kFormatProbes) {
    if (row.fif == fif) return row.format;
  }
  return std::nullopt;
}

// The FreeImage format a probed header stands for; FIF_UNKNOWN for none.
constexpr FREE_IMAGE_FORMAT FreeImageFormatOf(HeaderFormat format) {
  for (const FormatProbe& row : kFormatProbes) {
    if (row.format == format) return row.fif;
  }
  return FIF_UNKNOWN;
}

// PBM, PGM, PPM (text and raw) and PFM: the formats whose header declares
// the whole picture.
constexpr bool IsNetpbmFormat(FREE_IMAGE_FORMAT fif) {
  return HeaderFormatOf(fif) == HeaderFormat::kNetpbm;
}

// The formats whose stored raster's least size follows from the header
// (platform/picture_header/stored_raster_size.h): a file shorter than that
// is refused as damaged before anything is allocated for its picture.
constexpr bool StoredSizeFollowsHeader(FREE_IMAGE_FORMAT fif) {
  return fif == FIF_RAS || fif == FIF_DDS || fif == FIF_SGI || IsNetpbmFormat(fif);
}

// The pictures the format's header declares, read by its probe in the
// table (ProbeDeclaredPictures); none where no probe reads the format or
// the header cannot be read.
std::optional<DeclaredExtent> ProbeFormatHeader(FREE_IMAGE_FORMAT fif, HeaderBytes& in,
                                                bool allFrames);

// The most bytes a file of this format may hold.
std::uint64_t FormatFileBudget(FREE_IMAGE_FORMAT fif, HeaderBytes& in);

}  // namespace LM
