/*
 * Tests a pipelined PNG decoder by checking it against FreeImage, which serves as the reference.
 * Pictures of each supported kind are written with libpng and decoded both ways. The results are
 * then compared as 32-bit B G R A rows, along with transparency and resolution. Kinds the decoder
 * declines must come back as a non-final kLeftToFreeImage refusal. Damaged files are built chunk
 * by chunk with zlib, and each must be refused with its own final reason. Every bitmap either side
 * returns is owned by the test and freed with FreeImage_Unload.
 */
#include "render/decode/png_pipeline_decode.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace LM {
namespace {

using Bytes = std::vector<std::uint8_t>;
// 2^27 = 134,217,728, large enough for every picture here; only the budget check at the end passes
// a smaller value.
constexpr std::uint64_t kBudget = std::uint64_t{1} << 27;

// One picture to write. The default 13 × 7 is not a multiple of 8 either way, so sub-byte rows end
// mid-byte and the Adam7 passes differ in size.
struct Kind {
  const char* name;
  int colour;  // PNG colour type
  int depth;
  bool interlaced;
  bool transparency;        // a tRNS chunk
  double gamma = 0;         // a gAMA chunk when not 0
  int width = 13;
  int height = 7;
};

// libpng write callback: appends each block libpng emits to the Bytes vector registered as the io
// pointer.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Samples per pixel for a PNG colour type; grey and palette fall to the default of 1, since a
// palette index is one sample.
int Channels(int colour) {
  switch (colour) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// A PNG of the kind written by libpng, every sample a different value.
Bytes WritePng(const Kind& kind) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng longjmps here on any write error; the empty result then fails the caller's
  // ASSERT_FALSE(file.empty()).
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, &AppendBytes, nullptr);
  png_set_IHDR(png, info, kind.width, kind.height, kind.depth, kind.colour,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Every filter in turn, so each is undone somewhere.
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  // Palette size: 1 << depth below 8 bits (2-bit gives 4 entries), otherwise 200, so every index
  // the pixel loop can produce has an entry.
  const int entries = kind.depth < 8 ? 1 << kind.depth : 200;
  if (kind.colour == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
      // Channel values wrap modulo 256 as png_byte, e.g. entry 40 gets red 280 → 24.
      palette[i] = {static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 13)};
    }
    png_set_PLTE(png, info, palette.data(), entries);
    if (kind.transparency) {
      // Only the first five palette entries get an alpha; PNG treats the entries past the tRNS
      // count as opaque.
      png_byte alpha[5] = {0, 60, 128, 200, 255};
      png_set_tRNS(png, info, alpha, 5, nullptr);
    }
  } else if (kind.transparency) {
    png_color_16 colour{};
    // Setting every field lets one tRNS work for both grey and RGB: libpng stores the grey or the
    // RGB fields according to the colour type.
    colour.gray = colour.red = colour.green = colour.blue = 3;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (kind.gamma != 0) png_set_gAMA(png, info, kind.gamma);
  // Different X and Y densities, so a decoder that swapped them would fail the checks below.
  png_set_pHYs(png, info, 3780, 2835, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  const std::size_t rowBytes =
      (static_cast<std::size_t>(kind.width) * Channels(kind.colour) * kind.depth + 7) / 8;
  Bytes pixels(rowBytes * kind.height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Byte i gets i·131 plus 17 per row, truncated to 8 bits: byte 0 is 0, byte 1 is 131, byte 2
    // is 6. 16-bit samples are two such bytes each, in libpng's big-endian order.
    pixels[i] = static_cast<std::uint8_t>(i * 131 + i / rowBytes * 17);
    // Palette indices stay inside the palette.
    if (kind.colour == PNG_COLOR_TYPE_PALETTE && kind.depth == 8) pixels[i] %= entries;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(kind.height));
  // All rows point into one buffer, because png_write_image takes the whole picture and, for Adam7
  // kinds, writes every pass from it.
  for (int y = 0; y < kind.height; ++y) rows[y] = pixels.data() + rowBytes * y;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Returns a bitmap the caller must unload, or null if FreeImage cannot load the bytes.
FIBITMAP* LoadWithFreeImage(const Bytes& file) {
  FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
  FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_PNG, memory, 0);
  // The memory stream is closed as soon as loading ends; the returned bitmap is a separate decoded
  // copy.
  FreeImage_CloseMemory(memory);
  return dib;
}

// The picture as the screen gets it: 32-bit B G R A, 16-bit channels by
// their high byte as FreeImage converts them.
FIBITMAP* Shown(FIBITMAP* dib) {
  // 16-bit greyscale goes through 8 bits first, keeping each sample's high byte. Every other type
  // is converted straight to 32 bits. The caller owns the result, which may be null.
  if (FreeImage_GetImageType(dib) == FIT_UINT16) {
    FIBITMAP* grey = FreeImage_ConvertTo8Bits(dib);
    FIBITMAP* shown = FreeImage_ConvertTo32Bits(grey);
    FreeImage_Unload(grey);
    return shown;
  }
  return FreeImage_ConvertTo32Bits(dib);
}

// Returns an empty string when both pictures show the same pixels; otherwise it names the first
// problem found: no 32-bit copy, a size mismatch, or the first differing row.
std::string Differences(FIBITMAP* expected, FIBITMAP* actual) {
  FIBITMAP* a = Shown(expected);
  FIBITMAP* b = Shown(actual);
  std::string out;
  if (!a || !b) {
    out = "no 32-bit copy";
  } else if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b)) {
    out = "sizes differ";
  } else {
    for (unsigned y = 0; y < FreeImage_GetHeight(a) && out.empty(); ++y) {
      // Only width × 4 bytes are compared, so any padding at the end of a scan line is ignored.
      if (std::memcmp(FreeImage_GetScanLine(a, y), FreeImage_GetScanLine(b, y), FreeImage_GetWidth(a) * 4) != 0) {
        out = "row " + std::to_string(y) + " differs";
      }
    }
  }
  if (a) FreeImage_Unload(a);
  if (b) FreeImage_Unload(b);
  return out;
}

TEST(PngPipelineDecode, SamePixelsAsFreeImageForEveryKindItTakes) {
  const Kind kinds[] = {
      {"palette", PNG_COLOR_TYPE_PALETTE, 8, false, false},
      {"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"grey", PNG_COLOR_TYPE_GRAY, 8, false, false},
      {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
      {"RGB", PNG_COLOR_TYPE_RGB, 8, false, false},
      {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
      {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false, false},
      {"grey with alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
      {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false, false},
      {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
      {"palette interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, true},
      {"grey interlaced", PNG_COLOR_TYPE_GRAY, 8, true, false},
      {"RGB interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
      {"RGBA 16-bit interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
      // Adam7 passes left empty by a narrow picture.
      {"RGB interlaced, one pixel", PNG_COLOR_TYPE_RGB, 8, true, false, 0, 1, 1},
      {"RGBA interlaced, one column", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, 0, 1, 9},
      // A gamma of 1/2.2 leaves the pixels as they are for FreeImage too.
      {"RGB with gamma 1/2.2", PNG_COLOR_TYPE_RGB, 8, false, false, 1 / 2.2},
      // Past one band of rows: inflating and unfiltering on two threads,
      // with rows wider than a band, and Adam7 passes across bands.
      {"RGB, wide rows", PNG_COLOR_TYPE_RGB, 16, false, false, 0, 120000, 3},
      {"RGBA 16-bit interlaced, many bands", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false, 0, 3000, 150},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Bytes file = WritePng(kind);
    ASSERT_FALSE(file.empty());
    FIBITMAP* expected = LoadWithFreeImage(file);
    ASSERT_NE(expected, nullptr);
    // Flags 0, the same as FreeImage's load above, so both decoders see the file the same way,
    // including any gamma.
    const PngPipelineResult ours = DecodePngPipelined(file.data(), file.size(), 0, kBudget);
    ASSERT_EQ(ours.refusal, PngRefusal::kNone) << PngRefusalLogText(ours.refusal);
    ASSERT_NE(ours.bitmap, nullptr);
    EXPECT_EQ(Differences(expected, ours.bitmap), "");
    EXPECT_EQ(FreeImage_IsTransparent(ours.bitmap), FreeImage_IsTransparent(expected));
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(ours.bitmap), 3780u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(ours.bitmap), 2835u);
    // 16-bit kinds may come back in another layout than FreeImage's, so only their shown pixels
    // are compared.
    if (kind.depth == 8) {
      // 8-bit kinds keep FreeImage's own layout, palettes included.
      EXPECT_EQ(FreeImage_GetBPP(ours.bitmap), FreeImage_GetBPP(expected));
      EXPECT_EQ(FreeImage_GetTransparencyCount(ours.bitmap), FreeImage_GetTransparencyCount(expected));
    }
    FreeImage_Unload(expected);
    FreeImage_Unload(ours.bitmap);
  }
}

// Files the decoder declines but FreeImage would still decode: colour-key transparency outside
// palettes, sub-8-bit depths, and a gamma FreeImage would apply.
TEST(PngPipelineDecode, LeavesToFreeImageWhatItWouldDecodeOtherwise) {
  const Kind kinds[] = {
      {"RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true},
      {"grey with a transparent colour", PNG_COLOR_TYPE_GRAY, 8, false, true},
      {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, false, false},
      {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, false, false},
      {"gamma 1.0", PNG_COLOR_TYPE_RGB, 8, false, false, 1.0},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Bytes file = WritePng(kind);
    const PngPipelineResult ours = DecodePngPipelined(file.data(), file.size(), 0, kBudget);
    EXPECT_EQ(ours.bitmap, nullptr);
    EXPECT_EQ(ours.refusal, PngRefusal::kLeftToFreeImage);
    // Not final, unlike the damaged-file refusals below, so a caller can still hand the file to
    // FreeImage.
    EXPECT_FALSE(PngRefusalIsFinal(ours.refusal));
  }
  // Asked to ignore the gamma, FreeImage would not touch the pixels either.
  const Bytes linear = WritePng({"gamma 1.0", PNG_COLOR_TYPE_RGB, 8, false, false, 1.0});
  // With PNG_IGNOREGAMMA the gamma-1.0 file is no longer declined.
  const PngPipelineResult ignored = DecodePngPipelined(linear.data(), linear.size(), PNG_IGNOREGAMMA, kBudget);
  EXPECT_EQ(ignored.refusal, PngRefusal::kNone);
  if (ignored.bitmap) FreeImage_Unload(ignored.bitmap);
}

// ---- damaged files, built chunk by chunk --------------------------------

void PutBe32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Writes one chunk: a big-endian length, then type and data, then a CRC. The CRC runs from start,
// so it covers the type and data but not the length.
void Chunk(Bytes& out, const char* name, const Bytes& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), name, name + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// IHDR data: width (bytes 0–3) and height (4–7) big-endian, then depth (8), colour type (9), and
// compression, filter and interlace methods (10–12), all 0.
Bytes Header(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour) {
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {depth, colour, 0, 0, 0});
  return ihdr;
}

// compress shrinks size to the bytes it actually wrote; its status is not checked.
Bytes Deflated(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

struct Parts {
  Bytes header = Header(4, 2, 8, 2);  // 4 × 2 RGB
  // Two rows of one filter byte plus 4 × 3 sample bytes = 26 bytes, all 9. A filter byte of 9 is
  // outside PNG's 0–4, so users must set the filter bytes.
  Bytes raw = Bytes(2 * (1 + 12), 9);
  bool palette = false;
  const char* extra = nullptr;  // a chunk before the data
};

Bytes Build(const Parts& parts) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(out, "IHDR", parts.header);
  // Nine bytes make three palette entries, each (1, 1, 1).
  if (parts.palette) Chunk(out, "PLTE", Bytes(9, 1));
  if (parts.extra) Chunk(out, parts.extra, Bytes(4, 0));
  Bytes raw = parts.raw;
  const Bytes data = Deflated(raw);
  // Two IDAT chunks, as encoders split their data.
  const std::size_t half = data.size() / 2;
  Chunk(out, "IDAT", Bytes(data.begin(), data.begin() + half));
  Chunk(out, "IDAT", Bytes(data.begin() + half, data.end()));
  Chunk(out, "IEND", {});
  return out;
}

TEST(PngPipelineDecode, DamagedFilesAreRefusedWithTheirReason) {
  Parts good;
  // Sets row 0's filter to 1 (Sub) and row 1's to 2 (Up), making the default stream valid.
  for (std::size_t row = 0; row < 2; ++row) good.raw[row * 13] = static_cast<std::uint8_t>(row + 1);
  const Bytes sound = Build(good);
  {
    const PngPipelineResult result = DecodePngPipelined(sound.data(), sound.size(), 0, kBudget);
    ASSERT_EQ(result.refusal, PngRefusal::kNone);
    FreeImage_Unload(result.bitmap);
  }
  // Offset of the first IDAT's data, just past its type; 0 if no IDAT is found.
  const std::size_t firstData = [&] {
    for (std::size_t i = 8; i + 4 < sound.size(); ++i) {
      if (std::memcmp(&sound[i], "IDAT", 4) == 0) return i + 4;
    }
    return std::size_t{0};
  }();
  // Takes Parts by value, so each case edits its own copy and good stays unchanged.
  const auto with = [](Parts parts, auto change) {
    change(parts);
    return Build(parts);
  };
  Bytes badCrc = sound;
  // Reads only the low two bytes of the four-byte length that ends at firstData - 5; that is
  // enough for this small file.
  const std::size_t firstLength = (std::size_t{sound[firstData - 6]} << 8) | sound[firstData - 5];
  badCrc[firstData + firstLength] ^= 0x40;  // the stored checksum, the data intact
  // Drops the trailing IEND chunk: 4 length bytes, 4 type bytes, no data and 4 CRC bytes.
  Bytes noEnd(sound.begin(), sound.end() - 12);
  Bytes cut(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(firstData + 2));
  Bytes notPng = sound;
  notPng[1] = 'Q';
  Bytes badLength = sound;
  // Sets the length's top byte, giving a length of at least 2^31, above PNG's limit.
  badLength[firstData - 8] = 0x80;  // a length past 2^31 - 1
  Bytes noData = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(noData, "IHDR", good.header);
  Chunk(noData, "IEND", {});
  Bytes garbage = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(garbage, "IHDR", good.header);
  // A zlib header followed by bytes that do not decode as deflate.
  Chunk(garbage, "IDAT", Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF});
  Chunk(garbage, "IEND", {});

  // The header edits change IHDR data bytes. Setting byte 3 to 0 turns width 4 into 0; byte 8 is
  // the depth, 9 the colour type and 12 the interlace method.
  const struct {
    const char* name;
    Bytes file;
    PngRefusal refusal;
  } cases[] = {
      {"signature", notPng, PngRefusal::kNotPng},
      {"depth 7", with(good, [](Parts& p) { p.header[8] = 7; }), PngRefusal::kBadHeader},
      {"width 0", with(good, [](Parts& p) { p.header[3] = 0; }), PngRefusal::kBadHeader},
      {"interlace method 2", with(good, [](Parts& p) { p.header[12] = 2; }), PngRefusal::kBadHeader},
      {"chunk length", badLength, PngRefusal::kBadChunk},
      {"IDAT checksum", badCrc, PngRefusal::kChunkChecksum},
      {"cut inside the data", cut, PngRefusal::kTruncated},
      {"no IEND", noEnd, PngRefusal::kTruncated},
      {"palette picture without PLTE", with(good, [](Parts& p) { p.header[9] = 3; p.raw.resize(2 * 5); }),
       PngRefusal::kBadPalette},
      {"no IDAT", noData, PngRefusal::kNoPixelData},
      {"too little data", with(good, [](Parts& p) { p.raw.resize(13); }), PngRefusal::kBadCompressedData},
      {"not deflate", garbage, PngRefusal::kBadCompressedData},
      {"filter 5", with(good, [](Parts& p) { p.raw[13] = 5; }), PngRefusal::kBadRowFilter},
      {"unknown critical chunk", with(good, [](Parts& p) { p.extra = "ZZZZ"; }),
       PngRefusal::kUnknownCriticalChunk},
  };
  // The palette case keeps only two rows of 1 + 4 bytes, so its second filter byte stays 9; the
  // expected kBadPalette must therefore be found before that row's filter. "Too little data" keeps
  // only the first row's 13 bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PngPipelineResult result = DecodePngPipelined(c.file.data(), c.file.size(), 0, kBudget);
    EXPECT_EQ(result.bitmap, nullptr);
    EXPECT_EQ(result.refusal, c.refusal) << PngRefusalLogText(result.refusal);
    EXPECT_TRUE(PngRefusalIsFinal(result.refusal));
  }
  // An unknown ancillary chunk is skipped, as every reader skips it.
  const Bytes ancillary = with(good, [](Parts& p) { p.extra = "zzZz"; });
  const PngPipelineResult skipped = DecodePngPipelined(ancillary.data(), ancillary.size(), 0, kBudget);
  EXPECT_EQ(skipped.refusal, PngRefusal::kNone);
  if (skipped.bitmap) FreeImage_Unload(skipped.bitmap);
  // The budget is checked from the header, before anything is allocated.
  const PngPipelineResult over = DecodePngPipelined(sound.data(), sound.size(), 0, 7);
  EXPECT_EQ(over.refusal, PngRefusal::kOverPixelBudget);
}

}  // namespace
}  // namespace LM
