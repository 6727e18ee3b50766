#include "platform/picture_header/helper_format_probes.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/picture_header/byte_reader.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {
namespace {

// A Radiance header is a few lines of text; one this long is no header.
constexpr std::size_t kRadianceHeaderWindow = 16 * 1024;
constexpr std::size_t kTextHeaderWindow = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A decimal number after blanks, at most twelve digits; none otherwise.
std::optional<std::uint64_t> TextNumber(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  std::uint64_t value = 0;
  int digits = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
    if (digits == 12) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

std::uint64_t SaturatedProduct(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

std::string_view AsText(const base::ByteReader& r) {
  return r.size() == 0 ? std::string_view()
                       : std::string_view(reinterpret_cast<const char*>(r.current()), r.size());
}

}  // namespace

std::optional<DeclaredExtent> ProbeSgiHeader(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 10);
  if (h.U16BE() != 474) return std::nullopt;
  h.Skip(4);  // storage, bytes a channel, dimensions
  const std::uint16_t width = h.U16BE();
  const std::uint16_t height = h.U16BE();
  if (!h.ok() || width == 0 || height == 0) return std::nullopt;
  return ExtentOfOne(width, height);
}

std::optional<DeclaredExtent> ProbeWbmpHeader(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 16);
  auto number = [&]() -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
      const std::uint8_t b = h.U8();
      if (!h.ok()) return std::nullopt;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return value;
    }
    return std::nullopt;
  };
  const auto type = number();
  if (!type || *type != 0) return std::nullopt;
  const std::uint8_t fixHeader = h.U8();
  if (!h.ok() || (fixHeader & 0x80)) return std::nullopt;
  const auto width = number();
  const auto height = number();
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  return ExtentOfOne(*width, *height);
}

std::optional<DeclaredExtent> ProbeJ2kHeader(HeaderBytes& in, std::uint64_t at) {
  base::ByteReader h = in.At(at, 24);
  if (h.U16BE() != 0xFF4F || h.U16BE() != 0xFF51) return std::nullopt;
  h.Skip(4);  // Lsiz, Rsiz
  const std::uint32_t xs = h.U32BE(), ys = h.U32BE(), xo = h.U32BE(), yo = h.U32BE();
  if (!h.ok() || xo >= xs || yo >= ys) return std::nullopt;
  return ExtentOfOne(xs - xo, ys - yo);
}

std::optional<DeclaredExtent> ProbeJp2Header(HeaderBytes& in) {
  std::optional<DeclaredExtent> found;
  auto keep = [&](const std::optional<DeclaredExtent>& e) {
    if (e && (!found || e->largestFrame > found->largestFrame)) found = e;
  };
  // Top-level boxes and those of the header super box; a file of more
  // boxes than this is no picture anyone wrote.
  int boxes = 0;
  auto walk = [&](auto&& self, std::uint64_t pos, std::uint64_t end, int depth) -> void {
    while (pos + 8 <= end && depth < 3 && ++boxes < 4096) {
      base::ByteReader b = in.At(pos, 16);
      std::uint64_t len = b.U32BE();
      std::array<char, 4> type{};
      b.Read(type.data(), type.size());
      std::uint64_t header = 8;
      if (len == 1) {
        len = (std::uint64_t{b.U32BE()} << 32) | b.U32BE();
        header = 16;
      } else if (len == 0) {
        len = end - pos;
      }
      if (!b.ok() || len < header || len > end - pos) return;
      if (std::memcmp(type.data(), "jp2h", 4) == 0) {
        self(self, pos + header, pos + len, depth + 1);
      } else if (std::memcmp(type.data(), "ihdr", 4) == 0) {
        base::ByteReader ih = in.At(pos + header, 8);
        const std::uint32_t height = ih.U32BE();
        const std::uint32_t width = ih.U32BE();
        if (!ih.ok()) return;
        keep(ExtentOfOne(width, height));
      } else if (std::memcmp(type.data(), "jp2c", 4) == 0) {
        keep(ProbeJ2kHeader(in, pos + header));
      }
      pos += len;
    }
  };
  walk(walk, 0, in.Size(), 0);
  if (found && found->largestFrame == 0) return std::nullopt;
  return found;
}

std::optional<DeclaredExtent> ProbePcxHeader(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 12);
  const std::uint8_t manufacturer = h.U8();
  h.Skip(3);  // version, encoding, bits a pixel
  const std::uint16_t xmin = h.U16LE(), ymin = h.U16LE(), xmax = h.U16LE(), ymax = h.U16LE();
  if (!h.ok() || manufacturer != 0x0A || xmax < xmin || ymax < ymin) return std::nullopt;
  return ExtentOfOne(std::uint64_t{xmax} - xmin + 1, std::uint64_t{ymax} - ymin + 1);
}

std::optional<DeclaredExtent> ProbePfmHeader(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 2);
  if (!h.Peeks("PF", 2) && !h.Peeks("Pf", 2)) return std::nullopt;
  const std::optional<NetpbmRaster> raster = ProbeNetpbmRaster(in);
  if (!raster) return std::nullopt;
  return ExtentOfOne(raster->width, raster->height);
}

std::optional<DeclaredExtent> ProbeRadianceHeader(HeaderBytes& in) {
  base::ByteReader h = in.At(0, kRadianceHeaderWindow);
  if (!h.Peeks("#?", 2)) return std::nullopt;
  const std::string_view text = AsText(h);
  std::size_t pos = text.find("\n\n");
  if (pos == std::string_view::npos) return std::nullopt;
  pos += 2;
  // "-Y rows +X columns", or any of the eight orders and signs.
  std::uint64_t sides[2] = {0, 0};
  for (std::uint64_t& side : sides) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos + 2 > text.size() || (text[pos] != '-' && text[pos] != '+') ||
        (text[pos + 1] != 'X' && text[pos + 1] != 'Y')) {
      return std::nullopt;
    }
    pos += 2;
    const auto value = TextNumber(text, pos);
    if (!value || *value == 0) return std::nullopt;
    side = *value;
  }
  return ExtentOfOne(sides[1], sides[0]);
}

namespace {

// Blanks and comments (from '#' to the end of the line) before a field.
void SkipNetpbmFiller(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    if (text[pos] == '#') {
      while (pos < text.size() && text[pos] != '\n') ++pos;
    } else if (IsBlank(text[pos])) {
      ++pos;
    } else {
      return;
    }
  }
}

std::optional<std::uint64_t> NetpbmField(std::string_view text, std::size_t& pos) {
  SkipNetpbmFiller(text, pos);
  return TextNumber(text, pos);
}

// The raster follows the last field after exactly one blank.
bool EndOfNetpbmHeader(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || !IsBlank(text[pos])) return false;
  ++pos;
  return true;
}

// A PAM header: "KEY value" lines up to ENDHDR.
std::optional<NetpbmRaster> ProbePamHeader(std::string_view text, std::size_t pos) {
  std::optional<std::uint64_t> width, height, depth, maxval;
  for (;;) {
    SkipNetpbmFiller(text, pos);
    const std::size_t keyStart = pos;
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    const std::string_view key = text.substr(keyStart, pos - keyStart);
    if (key.empty()) return std::nullopt;  // the window ended before ENDHDR
    if (key == "ENDHDR") {
      if (!EndOfNetpbmHeader(text, pos)) return std::nullopt;
      break;
    }
    if (key == "WIDTH") width = TextNumber(text, pos);
    else if (key == "HEIGHT") height = TextNumber(text, pos);
    else if (key == "DEPTH") depth = TextNumber(text, pos);
    else if (key == "MAXVAL") maxval = TextNumber(text, pos);
    else {
      // TUPLTYPE and any other key: the rest of its line.
      while (pos < text.size() && text[pos] != '\n') ++pos;
    }
  }
  if (!width || !height || !depth || !maxval || *width == 0 || *height == 0 || *depth == 0 ||
      *maxval == 0 || *maxval > 65535) {
    return std::nullopt;
  }
  NetpbmRaster raster{*width, *height, pos, 0, false};
  const std::uint64_t sampleBytes = *maxval > 255 ? 2 : 1;
  raster.rasterBytes =
      SaturatedProduct(SaturatedProduct(*width, *height), SaturatedProduct(*depth, sampleBytes));
  return raster;
}

}  // namespace

std::optional<NetpbmRaster> ProbeNetpbmRaster(HeaderBytes& in) {
  base::ByteReader h = in.At(0, kTextHeaderWindow);
  const std::string_view text = AsText(h);
  // A blank parts the signature from the first field.
  if (text.size() < 3 || text[0] != 'P' || !IsBlank(text[2])) return std::nullopt;
  const char kind = text[1];
  std::size_t pos = 2;
  if (kind == '7') return ProbePamHeader(text, pos);
  const bool pfm = kind == 'F' || kind == 'f';
  if (!pfm && (kind < '1' || kind > '6')) return std::nullopt;
  const auto width = NetpbmField(text, pos);
  const auto height = NetpbmField(text, pos);
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  NetpbmRaster raster{*width, *height, 0, 0, kind >= '1' && kind <= '3'};
  const std::uint64_t pixels = SaturatedProduct(*width, *height);
  if (pfm) {
    // The scale: a decimal number whose sign gives the byte order.
    SkipNetpbmFiller(text, pos);
    const std::size_t scaleStart = pos;
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    if (pos == scaleStart || !EndOfNetpbmHeader(text, pos)) return std::nullopt;
    raster.rasterStart = pos;
    raster.rasterBytes = SaturatedProduct(pixels, kind == 'F' ? 12 : 4);
    return raster;
  }
  std::uint64_t sampleBytes = 1;
  if (kind != '1' && kind != '4') {
    const auto maxval = NetpbmField(text, pos);
    if (!maxval || *maxval == 0 || *maxval > 65535) return std::nullopt;
    if (*maxval > 255) sampleBytes = 2;
  }
  const std::uint64_t channels = kind == '3' || kind == '6' ? 3 : 1;
  if (raster.text) {
    // A bitmap's digits may touch; other samples are parted by a blank.
    raster.rasterBytes = SaturatedProduct(pixels, kind == '1' ? 1 : 2 * channels) - (kind == '1' ? 0 : 1);
    raster.rasterStart = pos;
    return raster;
  }
  if (!EndOfNetpbmHeader(text, pos)) return std::nullopt;
  raster.rasterStart = pos;
  raster.rasterBytes = kind == '4' ? SaturatedProduct((*width + 7) / 8, *height)
                                   : SaturatedProduct(pixels, channels * sampleBytes);
  return raster;
}

}  // namespace LM
