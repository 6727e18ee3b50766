/*
 * Rewrites an SGI picture of two-byte samples as one of one-byte samples, uncompressed, so a
 * reader that takes only one-byte samples can open it. SgiHasWideSamples probes the first four
 * header bytes. NarrowSgiSamples reads the dimensions from the 512-byte header and copies that
 * header into a new buffer, rewriting storage, sample size, dimension and the min/max range. It
 * then fills each row of each channel, either by unpacking run-length rows through UnpackRow or by
 * narrowing raw ones. Input that is not a two-byte SGI is left unchanged, with true.
 */
#include "render/decode_helper/sgi_wide_samples.h"

#include "platform/picture_header/byte_order.h"

#include <algorithm>
#include <cstddef>


namespace LM {

namespace {

constexpr std::size_t kSgiHeaderBytes = 512;

// Rounds to the nearest byte: 65535 gives 255, and 32768 gives (8355840 + 32767) / 65535 = 128.
std::uint8_t Narrow(std::uint32_t sample) { return static_cast<std::uint8_t>((sample * 255 + 32767) / 65535); }

// One run-length row of two-byte units into `out` (`width` samples); a row
// that ends early leaves the rest black, one that runs over is cut.
bool UnpackRow(const std::vector<std::uint8_t>& input, std::uint64_t start, std::uint64_t length,
               std::uint8_t* out, std::size_t width) {
  // Offsets that point into the 512-byte header are refused, as are rows that run past the input.
  if (start < kSgiHeaderBytes || start > input.size() || length > input.size() - start) return false;
  const std::uint8_t* at = input.data() + start;
  // An odd trailing byte is ignored, so only whole two-byte units are read.
  const std::uint8_t* const end = at + (length & ~std::uint64_t{1});
  std::size_t x = 0;
  while (at + 2 <= end) {
    const std::uint32_t unit = Be16(at);
    at += 2;
    // The low 7 bits give the count; bit 0x80 marks count literal samples, otherwise the one
    // sample that follows is repeated count times, and a count of 0 ends the row.
    const std::size_t count = unit & 0x7F;
    if (count == 0) break;
    if (unit & 0x80) {
      for (std::size_t i = 0; i < count && at + 2 <= end; ++i, at += 2) {
        if (x < width) out[x++] = Narrow(Be16(at));
      }
    } else {
      if (at + 2 > end) return false;
      const std::uint8_t value = Narrow(Be16(at));
      at += 2;
      // Both branches stop x at width, so width - x never wraps.
      const std::size_t fill = std::min(count, width - x);
      std::fill_n(out + x, fill, value);
      x += fill;
    }
  }
  return true;
}

}  // namespace

bool SgiHasWideSamples(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 4);
  // Magic 474, storage byte 0 (raw) or 1 (runs), sample size 2; the && chain reads the bytes left
  // to right.
  return h.U16BE() == 474 && h.U8() <= 1 && h.U8() == 2 && h.ok();
}

bool NarrowSgiSamples(std::vector<std::uint8_t>& input) {
  // Anything other than a two-byte SGI returns true with the input untouched.
  if (input.size() < kSgiHeaderBytes || Be16(input.data()) != 474 || input[3] != 2) return true;
  const bool runs = input[2] == 1;
  const std::uint32_t dimension = Be16(input.data() + 4);
  const std::size_t width = Be16(input.data() + 6);
  // Dimension 1 means a single row, and dimension 2 or less means a single channel.
  const std::size_t height = dimension == 1 ? 1 : Be16(input.data() + 8);
  const std::size_t channels = dimension <= 2 ? 1 : Be16(input.data() + 10);
  if (input[2] > 1 || width == 0 || height == 0 || channels == 0 || channels > 4) return false;
  const std::size_t rows = height * channels;
  const std::size_t samples = rows * width;
  // Raw storage needs two bytes per sample after the header.
  if (!runs && input.size() - kSgiHeaderBytes < samples * 2) return false;
  // Run-length storage needs a start table and a length table, 4 bytes each per row, so 8 bytes a
  // row.
  if (runs && (input.size() - kSgiHeaderBytes) / 8 < rows) return false;

  std::vector<std::uint8_t> narrow(kSgiHeaderBytes + samples, 0);
  std::copy_n(input.begin(), kSgiHeaderBytes, narrow.begin());
  narrow[2] = 0;  // uncompressed
  narrow[3] = 1;  // one byte a sample
  // Dimension 3 when there are several channels, else 2; the width at offset 6 stays as copied.
  PutBe16(narrow.data() + 4, channels > 1 ? 3 : 2);
  PutBe16(narrow.data() + 8, static_cast<std::uint32_t>(height));
  PutBe16(narrow.data() + 10, static_cast<std::uint32_t>(channels));
  // Minimum 0 and maximum 255 describe the narrowed samples.
  PutBe32(narrow.data() + 12, 0);
  PutBe32(narrow.data() + 16, 255);
  std::uint8_t* out = narrow.data() + kSgiHeaderBytes;
  // Channel after channel, each bottom row first, in both layouts.
  for (std::size_t row = 0; row < rows; ++row, out += width) {
    if (runs) {
      const std::uint8_t* tables = input.data() + kSgiHeaderBytes;
      // The start table comes first, then the length table, each holding rows entries.
      if (!UnpackRow(input, Be32(tables + row * 4), Be32(tables + (rows + row) * 4), out, width)) return false;
    } else {
      const std::uint8_t* in = input.data() + kSgiHeaderBytes + row * width * 2;
      for (std::size_t x = 0; x < width; ++x) out[x] = Narrow(Be16(in + x * 2));
    }
  }
  input.swap(narrow);
  return true;
}

}  // namespace LM
