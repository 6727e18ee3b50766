#pragma once
// The most bytes a picture file may hold, known from its header before any
// reader sees the rest. A valid header followed by gigabytes of nothing (a
// sparse file costs no disk) keeps a reader busy for minutes, and some
// readers take the whole file into memory; such a file is refused instead.

#include <cstdint>
#include <optional>

#include "platform/picture_header/declared_extent.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {

// Room in a file beyond its pixels: metadata, previews, profiles, comments.
// No file this small is refused for its size.
constexpr std::uint64_t kFileSlackBytes = std::uint64_t{64} << 20;
// Bytes kept for each frame of an animation besides its pixels: its
// descriptor, colour table and control blocks.
constexpr std::uint64_t kFrameOverheadBytes = 1024;
// The most one pixel takes in a format's own coding: up to four channels of
// 32-bit floats uncompressed (or a compressed stream's worst case below it);
// a GIF's 12-bit codes with the sub-block lengths; text samples of up to
// five digits and a separator for each channel.
constexpr std::uint64_t kRasterBytesPerPixel = 16;
constexpr std::uint64_t kGifBytesPerPixel = 2;
constexpr std::uint64_t kTextSampleBytesPerPixel = 18;
// Formats whose header bounds no size (free text, raw sensor data outside
// a TIFF) and headers that cannot be read are held to this ceiling instead.
constexpr std::uint64_t kUnsizedFileBytes = std::uint64_t{512} << 20;

// The slack plus every pixel of `extent` at `bytesPerPixel` and each frame's
// overhead; the counts are capped at the budgets first, so it cannot wrap.
std::uint64_t PlausibleFileBytes(std::uint64_t bytesPerPixel, const DeclaredExtent& extent);

// The formats whose file budget is read here, from their own headers.
enum class HeaderFormat {
  kUnknown,
  kJpeg,
  kPng,
  kGif,
  kBmp,
  kTiff,
  kWebp,
  kIco,
  kNetpbm,   // P1 to P7, and PFM ("PF", "Pf")
  kTga,      // no signature: known by name only
  kPsd,      // and its large document format
  kRadiance,
  kJ2k,      // a bare codestream
  kJp2,
  kSgi,
  kPcx,      // no signature: known by name only
  kWbmp,     // no signature: known by name only
};
constexpr HeaderFormat kLastHeaderFormat = HeaderFormat::kWbmp;

// The format named by the signature; never kTga, kPcx or kWbmp.
HeaderFormat SniffHeaderFormat(HeaderBytes& in);

// The pictures the format's header declares, as its own probe reads them:
// every page or icon image with allFrames, else the first; a GIF's screen
// as one picture. None for kUnknown or a header that cannot be read.
std::optional<DeclaredExtent> ProbeDeclaredPictures(HeaderFormat format, HeaderBytes& in,
                                                    bool allFrames);

// How many bytes a file of this format may hold: the plausible size of
// every picture it declares (the screen or canvas of an animation standing
// for all its frames, a PNG's for the frames its acTL declares), and where
// a reader seeks past declared data, that data too (a TIFF's sub-pictures
// and the fields it stores outside its directories, a Photoshop document's
// layers and resources); a binary netpbm raster or a PFM's floats exactly,
// as their header declares them; kUnsizedFileBytes for a format whose header
// bounds nothing; none when the header cannot be read.
std::optional<std::uint64_t> HeaderFileBudget(HeaderFormat format, HeaderBytes& in);

}  // namespace LM
