#include "render/decode_helper/helper_header_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/helper_format_probes.h"
#include "platform/picture_header/jpeg_scan_count.h"
#include "platform/picture_header/png_chunk_lengths.h"
#include "platform/picture_header/stored_raster_size.h"
#include "render/decode_helper/exr_header_walk.h"
#include "render/decode_helper/psd_image_data.h"
#include "render/decode/format_file_budget.h"

namespace LM {
namespace {

// The render library's pixel budget: the helper refuses what the viewer
// would refuse after it.
constexpr std::uint64_t kMaxHelperPixels = kMaxPicturePixels;
// The text headers are read this far; an honest one is a few lines.
constexpr std::size_t kTextHeaderBytes = 64 * 1024;

std::string_view WindowText(const base::ByteReader& window) {
  return window.size() == 0
             ? std::string_view()
             : std::string_view(reinterpret_cast<const char*>(window.current()), window.size());
}

// JPEG XR's container is a little-endian TIFF-like directory. jxrlib
// asserts on an orientation (0xBC02) past its table of eight; the
// directory itself and the coded image it points to must lie in the file.
bool JxrHeaderSafe(HeaderBytes& in) {
  const std::uint64_t size = in.Size();
  base::ByteReader start = in.At(0, 8);
  if (start.size() < 8 || !start.Peeks("II\xBC", 3)) return false;
  const std::uint64_t at = Le32(start.current() + 4);
  if (at + 2 > size) return false;
  base::ByteReader countBytes = in.At(at, 2);
  if (countBytes.size() < 2) return false;
  const std::uint64_t count = Le16(countBytes.current());
  if (count == 0 || at + 2 + 12 * count > size) return false;
  base::ByteReader entries = in.At(at + 2, static_cast<std::size_t>(12 * count));
  if (entries.size() < 12 * count) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* e = entries.current() + 12 * i;
    const std::uint16_t tag = Le16(e);
    const std::uint16_t type = Le16(e + 2);
    const std::uint32_t n = Le32(e + 4);
    std::uint32_t value = Le32(e + 8);
    if (type == 1) value &= 0xFF;
    if (type == 3) value &= 0xFFFF;
    switch (tag) {
      case 0xBC02:  // orientation
        if (n != 1 || value >= 8) return false;
        break;
      case 0xBC80:  // width
      case 0xBC81:  // height
        if (value == 0) return false;
        break;
      case 0xBCC0:  // where the coded image starts
        if (value >= size) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// A Radiance picture whose side the library's integers cannot hold (a
// minus sign, past 2^31 - 1) comes out of its reader of a size that
// wrapped.
bool HdrHeaderSafe(HeaderBytes& in) {
  const std::optional<RadianceHeader> header = ReadRadianceHeader(in);
  // The library refuses a header it finds no size in by itself.
  if (!header) return true;
  return header->sidesFitLibrary &&
         ExtentOfOne(header->width, header->height).largestFrame <= kMaxHelperPixels;
}

// "width height colours chars-per-pixel" in the first string. A file
// lists every colour and every pixel it declares, so each count is bounded
// by the file's length; past that FreeImage allocates for a picture it can
// never fill (and writes through the allocation it did not get).
bool XpmHeaderSafe(HeaderBytes& in) {
  const std::string_view text = WindowText(in.At(0, kTextHeaderBytes));
  const std::size_t brace = text.find('{');
  // Not found in a file longer than the window: no honest header.
  const bool whole = text.size() == in.Size();
  if (brace == std::string_view::npos) return whole;
  const std::size_t open = text.find('"', brace);
  if (open == std::string_view::npos) return whole;
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return whole;
  const std::string info(text.substr(open + 1, std::min<std::size_t>(close - open - 1, 255)));
  long long width = 0, height = 0, colours = 0, cpp = 0;
  if (std::sscanf(info.c_str(), "%lld %lld %lld %lld", &width, &height, &colours, &cpp) != 4) {
    return true;
  }
  if (width <= 0 || height <= 0 || colours <= 0 || cpp <= 0) return true;  // refused by FreeImage
  const auto bytes = static_cast<long double>(in.Size());
  // Each colour line holds its characters, a key and a value; each row its
  // quotes and width * cpp characters.
  if (static_cast<long double>(colours) * (static_cast<long double>(cpp) + 4) > bytes) return false;
  if (static_cast<long double>(width) * static_cast<long double>(height) *
          static_cast<long double>(cpp) > bytes) {
    return false;
  }
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxHelperPixels;
}

// The formats the viewer probes before it hands a file over
// (render/decode/picture_budget.cpp) are read here alike, the GIF and ILBM
// ones by the same probes, so the helper gives the viewer's verdict when it
// is run alone (its header pass included): FreeImage's readers of these
// allocate for the sides as stated, or loop over rows that are not there.

// Sun raster: the magic, then the width and the height.
std::optional<DeclaredExtent> ProbeSunRaster(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 12);
  if (h.U32BE() != 0x59A66A95u) return std::nullopt;
  const std::uint32_t width = h.U32BE();
  const std::uint32_t height = h.U32BE();
  if (!h.ok()) return std::nullopt;
  return ExtentOfOne(width, height);
}

bool IsForm(HeaderBytes& in) { return in.At(0, 4).Peeks("FORM", 4); }

// FreeImage's ILBM reader walks the chunks until the BODY, counting down
// the FORM's length as it goes: a chunk before the BODY that passes the
// file's end (a colour map of 2 GB, a FORM of 4 GB without its chunks) had
// it read nothing over and over, for hundreds of millions of turns. The
// BODY itself may be cut: its rows stop where the file does.
bool IlbmChunksReachBody(HeaderBytes& in) {
  std::uint64_t at = 12;
  for (int chunk = 0; chunk < kMostIlbmChunks && at + 8 <= in.Size(); ++chunk) {
    base::ByteReader c = in.At(at, 8);
    const bool body = c.Peeks("BODY", 4);
    c.Skip(4);
    const std::uint32_t length = c.U32BE();
    if (!c.ok()) return false;
    if (body) return true;
    at += 8 + std::uint64_t{length} + (length & 1);
    if (at > in.Size()) return false;
  }
  return false;
}

}  // namespace

bool HeaderSafeForLibrary(FREE_IMAGE_FORMAT fif, HeaderBytes& in) {
  // A raster the file does not hold: its reader would allocate the whole
  // picture and leave it black past the file's end.
  if (StoredSizeFollowsHeader(fif) && !StoredRasterLiesInFile(in)) return false;
  switch (fif) {
    case FIF_JXR: return JxrHeaderSafe(in);
    case FIF_HDR: return HdrHeaderSafe(in);
    case FIF_XPM: return XpmHeaderSafe(in);
    case FIF_PNG: return PngChunksLieInFile(in);
    case FIF_EXR: return ExrHeadersLieInFile(in);
    case FIF_PSD: return PsdImageDataSafe(in);
    case FIF_JPEG: return JpegScansWithinBound(in);
    // A bitmap header the file cuts short, or any chunk before the BODY,
    // had FreeImage's reader spin on the chunks it kept asking for past
    // the end.
    case FIF_IFF: return !IsForm(in) || (ProbeIlbmHeader(in, true).has_value() && IlbmChunksReachBody(in));
    default: return true;
  }
}

std::optional<std::uint64_t> HelperDeclaredPixels(FREE_IMAGE_FORMAT fif, HeaderBytes& in) {
  std::optional<DeclaredExtent> extent;
  switch (fif) {
    case FIF_DDS: extent = ProbeDdsHeader(in); break;
    case FIF_GIF: extent = ProbeGifHeader(in, false); break;
    case FIF_IFF: extent = ProbeIlbmHeader(in, true); break;
    case FIF_RAS: extent = ProbeSunRaster(in); break;
    default: extent = ProbeFormatHeader(fif, in, false); break;
  }
  if (!extent) return std::nullopt;
  return extent->largestFrame;
}

bool OverHelperPixelBudget(FREE_IMAGE_FORMAT fif, HeaderBytes& in) {
  const std::optional<std::uint64_t> pixels = HelperDeclaredPixels(fif, in);
  return pixels && *pixels > kMaxHelperPixels;
}

}  // namespace LM
