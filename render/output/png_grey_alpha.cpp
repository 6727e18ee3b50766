/*
 * Turns the PNG FreeImage writes of a grey picture with alpha, which it stores as colour with
 * alpha, into a PNG of grey and alpha samples. IsGreyWithAlpha decides whether the rewrite applies
 * by checking every pixel's red, green and blue. RewrittenAsGreyAlpha walks the written PNG's
 * chunks: it changes IHDR's colour type, replaces the first IDAT with IDAT chunks it deflates from
 * the bitmap's own rows, drops the later IDATs and copies every other chunk. Each row is filtered
 * by FilterRow before deflate, and PutChunk frames each chunk it writes.
 */
#include "render/output/png_grey_alpha.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "platform/picture_file/png_format.h"
#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/png_chunks.h"

namespace LM {

namespace {

// Size of deflate's output buffer; each time it is filled its bytes become one IDAT chunk, so a
// rewritten IDAT holds at most 65536 bytes.
constexpr std::size_t kIdatBytes = 1 << 16;

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t bytes[4];
  PutBe32(bytes, value);
  out.insert(out.end(), bytes, bytes + sizeof bytes);
}

// A chunk is a big-endian length, the four-byte type, the data and a CRC-32. The CRC covers the
// type and data but not the length, which is why it starts at `start`, just after the length.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size) {
  PutBig32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
  PutBig32(out, static_cast<std::uint32_t>(crc));
}

// One row of grey and alpha (`pixelBytes` a pixel) filtered as libpng's
// own choice does: the filter whose bytes, taken as signed, sum the least.
void FilterRow(const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& above, std::size_t pixelBytes,
               std::vector<std::uint8_t>& out) {
  const std::size_t n = row.size();
  // `trial` holds the filter type byte followed by the row's n filtered bytes, the layout PNG
  // gives each row in the image data.
  std::vector<std::uint8_t> best, trial(n + 1);
  long bestSum = -1;
  for (std::uint8_t filter = 0; filter <= 4; ++filter) {
    trial[0] = filter;
    long sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Bytes left of the first pixel count as zero; `above` starts as zeros, so for the first row
      // the up and up-left predictions are zero too.
      const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
      const int up = above[i];
      const int upLeft = i >= pixelBytes ? above[i - pixelBytes] : 0;
      int predicted = 0;
      switch (filter) {
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = PngPaeth(left, up, upLeft); break;
        default: break;
      }
      // The difference wraps modulo 256. Example: sample 10, prediction 250 gives byte 16, which
      // adds 16 to the sum; byte 250 would add 6, being -6 taken as signed.
      const auto byte = static_cast<std::uint8_t>(row[i] - predicted);
      trial[i + 1] = byte;
      sum += byte < 128 ? byte : 256 - byte;
    }
    // Ties keep the earlier filter, so filter 0 wins when all sums are equal.
    if (bestSum < 0 || sum < bestSum) {
      bestSum = sum;
      best = trial;
    }
  }
  out = std::move(best);
}

}  // namespace

bool IsGreyWithAlpha(FIBITMAP* dib) {
  if (!dib || !FreeImage_HasPixels(dib)) return false;
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  // A 16-bit-a-channel RGBA picture always has alpha, so only its greyness is checked; an 8-bit
  // one must also be 32-bit and flagged transparent.
  if (FreeImage_GetImageType(dib) == FIT_RGBA16) {
    for (unsigned y = 0; y < height; ++y) {
      const auto* pixel = reinterpret_cast<const FIRGBA16*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
      for (unsigned x = 0; x < width; ++x, ++pixel) {
        if (pixel->red != pixel->green || pixel->red != pixel->blue) return false;
      }
    }
    return true;
  }
  if (FreeImage_GetImageType(dib) != FIT_BITMAP || FreeImage_GetBPP(dib) != 32 || !FreeImage_IsTransparent(dib)) {
    return false;
  }
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* pixel = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, pixel += 4) {
      if (pixel[FI_RGBA_RED] != pixel[FI_RGBA_GREEN] || pixel[FI_RGBA_RED] != pixel[FI_RGBA_BLUE]) return false;
    }
  }
  return true;
}

std::vector<std::uint8_t> RewrittenAsGreyAlpha(const std::uint8_t* png, std::size_t size, FIBITMAP* dib) {
  // The smallest PNG that can hold the required IHDR: the signature, one chunk frame and its 13
  // data bytes.
  if (!png || size < kPngSignature.size() + kPngChunkFrameBytes + 13 || !StartsWithPngSignature(png, size) ||
      !IsGreyWithAlpha(dib)) {
    return {};
  }
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  const bool wide = FreeImage_GetImageType(dib) == FIT_RGBA16;
  const std::uint8_t depth = wide ? 16 : 8;
  const std::size_t pixelBytes = wide ? 4 : 2;
  try {
    std::vector<std::uint8_t> out(png, png + kPngSignature.size());
    bool idatWritten = false;
    MemoryHeaderBytes in(png, size);
    PngChunkWalk walk(in);
    while (const std::optional<PngChunkHead> chunk = walk.Next()) {
      // Bytes after the last chunk too few for another are left behind.
      if (size - chunk->at < kPngChunkFrameBytes) break;
      // A chunk whose stated length runs past the buffer's end gives up the rewrite.
      if (!chunk->Whole()) return {};
      const std::uint32_t length = chunk->length;
      const std::uint8_t* data = png + chunk->DataAt();
      if (chunk->Is("IHDR")) {
        // FreeImage's RGBA of the picture's sides and depth, not interlaced.
        if (length != 13 || Be32(data) != width || Be32(data + 4) != height || data[8] != depth || data[9] != 6 ||
            data[12] != 0) {
          return {};
        }
        std::uint8_t header[13];
        std::memcpy(header, data, sizeof header);
        header[9] = 4;  // grey with alpha
        PutChunk(out, "IHDR", header, sizeof header);
      } else if (chunk->Is("IDAT")) {
        // The first IDAT is replaced by all of the image data made anew; any later IDAT is
        // dropped, because its data is already written.
        if (!idatWritten) {
          idatWritten = true;
          z_stream z{};
          if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) return {};
          std::vector<std::uint8_t> row(std::size_t{width} * pixelBytes), above(row.size(), 0), filtered, compressed(kIdatBytes);
          bool failed = false;
          // Calls deflate until it leaves room in the buffer, writing each batch of output as an
          // IDAT chunk; with Z_FINISH this drains the stream to its end.
          const auto pump = [&](int flush) {
            do {
              z.next_out = compressed.data();
              z.avail_out = static_cast<uInt>(compressed.size());
              const int state = deflate(&z, flush);
              if (state == Z_STREAM_ERROR) {
                failed = true;
                return;
              }
              const std::size_t made = compressed.size() - z.avail_out;
              if (made > 0) PutChunk(out, "IDAT", compressed.data(), made);
            } while (z.avail_out == 0);
          };
          for (unsigned y = 0; y < height && !failed; ++y) {
            // FreeImage keeps the bottom row first.
            const BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(height - 1 - y));
            if (wide) {
              // PNG's samples are big-endian.
              const auto* pixel = reinterpret_cast<const FIRGBA16*>(line);
              for (unsigned x = 0; x < width; ++x, ++pixel) {
                // Red alone stands for the grey, since IsGreyWithAlpha found red, green and blue
                // equal in every pixel.
                PutBe16(&row[4 * x], pixel->red);
                PutBe16(&row[4 * x + 2], pixel->alpha);
              }
            } else {
              const BYTE* pixel = line;
              for (unsigned x = 0; x < width; ++x, pixel += 4) {
                row[2 * x] = pixel[FI_RGBA_RED];
                row[2 * x + 1] = pixel[FI_RGBA_ALPHA];
              }
            }
            FilterRow(row, above, pixelBytes, filtered);
            // The unfiltered row becomes the next row's `above`, as PNG's filters predict from the
            // row's raw bytes, not its filtered ones.
            above.swap(row);
            z.next_in = filtered.data();
            z.avail_in = static_cast<uInt>(filtered.size());
            pump(Z_NO_FLUSH);
          }
          if (!failed) pump(Z_FINISH);
          deflateEnd(&z);
          if (failed) return {};
        }
      } else {
        // Copies the chunk as written, from its length through its CRC.
        out.insert(out.end(), png + chunk->at, png + chunk->Next());
      }
    }
    // A PNG without IDAT has no image data to rewrite, so the caller gets nothing and keeps
    // FreeImage's PNG.
    return idatWritten ? out : std::vector<std::uint8_t>{};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace LM
