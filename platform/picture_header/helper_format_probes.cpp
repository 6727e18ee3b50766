#include "platform/picture_header/helper_format_probes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/picture_header/byte_reader.h"
#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_text.h"

namespace LM {
namespace {

// A codestream's SOC and SIZ up to its component count; the components'
// entries follow, three bytes each.
constexpr std::size_t kJ2kSizFixedBytes = 42;
// The samples the pixel budget's 32-bit pixel stands for: a picture of up
// to four components is judged by its pixels alone.
constexpr std::uint64_t kJ2kSamplesPerPixel = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

std::uint64_t SaturatedDecimal(std::uint64_t value, int digit) {
  return SaturatedAdd(SaturatedProduct(value, 10), static_cast<std::uint64_t>(digit - '0'));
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
  base::ByteReader h = in.At(at, kJ2kSizFixedBytes);
  if (h.U16BE() != 0xFF4F || h.U16BE() != 0xFF51) return std::nullopt;
  h.Skip(4);  // Lsiz, Rsiz
  const std::uint32_t xs = h.U32BE(), ys = h.U32BE(), xo = h.U32BE(), yo = h.U32BE();
  if (!h.ok() || xo >= xs || yo >= ys) return std::nullopt;
  h.Skip(16);  // the tile grid
  // A header cut short of its components holds no picture a decoder makes.
  const std::uint16_t components = h.ok() ? h.U16BE() : 0;
  const std::uint64_t width = xs - xo, height = ys - yo;
  DeclaredExtent extent = ExtentOfOne(width, height);
  // The decoder keeps every component apart, each sample in 32 bits, before
  // the picture is made of them: a picture of thousands of components costs
  // thousands of times its pixels. Each is counted at its own sampling; one
  // whose entry the file does not hold is counted whole.
  base::ByteReader list = in.At(at + kJ2kSizFixedBytes, std::size_t{3} * components);
  std::uint64_t samples = 0;
  for (std::uint16_t c = 0; c < components; ++c) {
    list.Skip(1);  // depth and sign
    const std::uint8_t dx = list.U8(), dy = list.U8();
    const std::uint64_t across = list.ok() && dx != 0 ? (width + dx - 1) / dx : width;
    const std::uint64_t down = list.ok() && dy != 0 ? (height + dy - 1) / dy : height;
    samples = SaturatedAdd(samples, SaturatedProduct(across, down));
  }
  // Four samples of 32 bits take what the budget counts for four pixels.
  const std::uint64_t asPixels = samples / kJ2kSamplesPerPixel + (samples % kJ2kSamplesPerPixel != 0);
  extent.largestFrame = std::max(extent.largestFrame, asPixels);
  extent.allFrames = extent.largestFrame;
  return extent;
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

std::optional<DeclaredExtent> ProbeRadianceHeader(HeaderBytes& in) {
  const std::optional<RadianceHeader> header = ReadRadianceHeader(in);
  if (!header) return std::nullopt;
  return ExtentOfOne(header->width, header->height);
}

namespace {

// The longest line the Radiance library reads whole; a header of longer
// lines (or lines ending in CR LF) it refuses.
constexpr std::uint64_t kRadianceLibraryLine = 200;
// An honest resolution line is "-Y 1000 +X 1000"; the look at it ends here.
constexpr std::uint64_t kRadianceResolutionLine = 4096;

// One axis of the resolution line: its sign and letter, blanks, a number
// (a sign of its own allowed, as the library's integer read takes one).
struct RadianceAxis {
  char letter = 0;
  std::uint64_t signAt = 0;
  bool minus = false;
  std::uint64_t side = 0;
  bool fitsLibrary = true;
};

std::optional<RadianceAxis> ReadRadianceAxis(HeaderText& text, std::uint64_t lineEnd) {
  auto blanks = [&] {
    while (text.Offset() < lineEnd && (text.Peek() == ' ' || text.Peek() == '\t')) text.Next();
  };
  blanks();
  RadianceAxis axis;
  axis.signAt = text.Offset();
  const int sign = text.Next();
  const int letter = text.Next();
  if ((sign != '+' && sign != '-') || (letter != 'X' && letter != 'Y')) return std::nullopt;
  axis.minus = sign == '-';
  axis.letter = static_cast<char>(letter);
  blanks();
  if (text.Peek() == '+' || text.Peek() == '-') {
    axis.fitsLibrary = text.Next() == '+';
  }
  if (!IsDigit(text.Peek())) return std::nullopt;
  while (text.Offset() < lineEnd && IsDigit(text.Peek())) axis.side = SaturatedDecimal(axis.side, text.Next());
  if (axis.side == 0) return std::nullopt;
  if (axis.side > INT32_MAX) axis.fitsLibrary = false;
  return axis;
}

}  // namespace

std::optional<RadianceHeader> ReadRadianceHeader(HeaderBytes& in) {
  base::ByteReader magic = in.At(0, 2);
  if (!magic.Peeks("#?", 2)) return std::nullopt;
  HeaderText text(in, kFileSlackBytes);
  RadianceHeader header;
  // The header's lines up to the blank one.
  for (;;) {
    const std::uint64_t lineAt = text.Offset();
    int last = -1;
    if (!text.SkipLine(&last)) return std::nullopt;
    const std::uint64_t length = text.Offset() - lineAt - 1;
    if (length > kRadianceLibraryLine || last == '\r') header.libraryReadsLines = false;
    // A line of a CR alone is the blank one of a header in CR LF.
    if (length == 0 || (length == 1 && last == '\r')) break;
  }
  const std::uint64_t lineEnd = text.Offset() + kRadianceResolutionLine;
  const std::optional<RadianceAxis> first = ReadRadianceAxis(text, lineEnd);
  if (!first) return std::nullopt;
  const std::optional<RadianceAxis> second = ReadRadianceAxis(text, lineEnd);
  if (!second || second->letter == first->letter) return std::nullopt;
  const RadianceAxis& x = first->letter == 'X' ? *first : *second;
  const RadianceAxis& y = first->letter == 'Y' ? *first : *second;
  header.width = x.side;
  header.height = y.side;
  header.xSignAt = x.signAt;
  header.ySignAt = y.signAt;
  header.bottomRowFirst = !y.minus;
  header.rightColumnFirst = x.minus;
  header.columnsFirst = first->letter == 'X';
  header.sidesFitLibrary = x.fitsLibrary && y.fitsLibrary;
  // The raster follows the line's end.
  if (!text.SkipLine()) return std::nullopt;
  header.rasterStart = text.Offset();
  return header;
}

namespace {

bool IsBlankByte(int c) { return c >= 0 && IsBlank(static_cast<char>(c)); }

// Blanks and comments (from '#' to the end of the line) before a PAM key;
// false at the end of the header.
bool SkipPamFiller(HeaderText& text) {
  for (int c = text.Peek(); c >= 0; c = text.Peek()) {
    if (c == '#') {
      if (!text.SkipLine()) return false;
    } else if (IsBlankByte(c)) {
      text.Next();
    } else {
      return true;
    }
  }
  return false;
}

// A decimal number after blanks on the cursor, saturated; none without a
// digit.
std::optional<std::uint64_t> PamNumber(HeaderText& text) {
  while (IsBlankByte(text.Peek())) text.Next();
  if (!IsDigit(text.Peek())) return std::nullopt;
  std::uint64_t value = 0;
  while (IsDigit(text.Peek())) value = SaturatedDecimal(value, text.Next());
  return value;
}

// Longer than any key a PAM header knows: the rest of a longer one is
// read past, not kept.
constexpr std::size_t kPamKeyBytes = 16;

// A PAM header: "KEY value" lines up to ENDHDR and the end of its line,
// read as far as the other netpbm kinds' headers are.
std::optional<NetpbmRaster> ProbePamHeader(HeaderBytes& in) {
  HeaderText text(in, kFileSlackBytes);
  text.Next();
  text.Next();
  std::optional<std::uint64_t> width, height, depth, maxval;
  for (;;) {
    if (!SkipPamFiller(text)) return std::nullopt;  // the header ended before ENDHDR
    std::string key;
    while (text.Peek() >= 0 && !IsBlankByte(text.Peek())) {
      const int c = text.Next();
      if (key.size() < kPamKeyBytes) key += static_cast<char>(c);
    }
    if (key == "ENDHDR") {
      if (!IsBlankByte(text.Next())) return std::nullopt;
      break;
    }
    if (key == "WIDTH") width = PamNumber(text);
    else if (key == "HEIGHT") height = PamNumber(text);
    else if (key == "DEPTH") depth = PamNumber(text);
    else if (key == "MAXVAL") maxval = PamNumber(text);
    else if (!text.SkipLine()) return std::nullopt;  // TUPLTYPE and any other key: the rest of its line
  }
  if (!width || !height || !depth || !maxval || *width == 0 || *height == 0 || *depth == 0 ||
      *maxval == 0 || *maxval > 65535) {
    return std::nullopt;
  }
  NetpbmRaster raster{*width, *height, text.Offset(), 0, false};
  const std::uint64_t sampleBytes = *maxval > 255 ? 2 : 1;
  raster.rasterBytes =
      SaturatedProduct(SaturatedProduct(*width, *height), SaturatedProduct(*depth, sampleBytes));
  return raster;
}

// A number as the library reads one: any byte before it passed over but a
// comment, which runs to the end of its line; its digits; then the byte
// after them, whatever it is. The value saturates; `low32` keeps it as the
// library's 32-bit integer holds it. None at the end of the header.
std::optional<std::uint64_t> NetpbmNumber(HeaderText& text, std::uint32_t* low32 = nullptr) {
  int c = text.Next();
  for (; !IsDigit(c); c = text.Next()) {
    if (c < 0) return std::nullopt;
    if (c == '#' && !text.SkipLine()) return std::nullopt;
  }
  std::uint64_t value = 0;
  std::uint32_t wrapped = 0;
  for (; IsDigit(c); c = text.Next()) {
    value = SaturatedDecimal(value, c);
    wrapped = wrapped * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (c < 0) return std::nullopt;
  if (low32) *low32 = wrapped;
  return value;
}

}  // namespace

std::optional<NetpbmRaster> ProbeNetpbmRaster(HeaderBytes& in) {
  base::ByteReader magic = in.At(0, 2);
  if (magic.size() < 2 || magic.U8() != 'P') return std::nullopt;
  const char kind = static_cast<char>(magic.U8());
  if (kind == '7') return ProbePamHeader(in);
  const bool pfm = kind == 'F' || kind == 'f';
  if (!pfm && (kind < '1' || kind > '6')) return std::nullopt;
  HeaderText text(in, kFileSlackBytes);
  text.Next();
  text.Next();
  const auto width = NetpbmNumber(text);
  const auto height = width ? NetpbmNumber(text) : std::nullopt;
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  NetpbmRaster raster{*width, *height, 0, 0, kind >= '1' && kind <= '3'};
  const std::uint64_t pixels = SaturatedProduct(*width, *height);
  if (pfm) {
    // The scale, a decimal number whose sign gives the byte order: the
    // rest of its line.
    raster.scaleStart = text.Offset();
    if (!text.SkipLine()) return std::nullopt;
    raster.rasterStart = text.Offset();
    raster.rasterBytes = SaturatedProduct(pixels, kind == 'F' ? 12 : 4);
    return raster;
  }
  std::uint64_t sampleBytes = 1;
  if (kind != '1' && kind != '4') {
    std::uint32_t maxval = 0;
    if (!NetpbmNumber(text, &maxval)) return std::nullopt;
    // Its 32-bit value, as the library judges it.
    const auto held = static_cast<std::int32_t>(maxval);
    if (held <= 0 || held > 65535) return std::nullopt;
    if (held > 255) sampleBytes = 2;
  }
  raster.rasterStart = text.Offset();
  const std::uint64_t channels = kind == '3' || kind == '6' ? 3 : 1;
  if (raster.text) {
    // A bitmap's digits may touch; other samples are parted by a blank.
    raster.rasterBytes = SaturatedProduct(pixels, kind == '1' ? 1 : 2 * channels) - (kind == '1' ? 0 : 1);
    return raster;
  }
  raster.rasterBytes = kind == '4' ? SaturatedProduct((*width + 7) / 8, *height)
                                   : SaturatedProduct(pixels, channels * sampleBytes);
  return raster;
}

}  // namespace LM
