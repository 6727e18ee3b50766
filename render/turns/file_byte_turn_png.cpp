/*
 * Turns a PNG by decoding and re-encoding only its pixel data. ReadChunks splits the file,
 * ReadHeader checks IHDR, and Inflate and Decode rebuild a top-down packed raster. EncodeTurned
 * then writes that raster turned as freshly filtered, deflated IDAT chunks. Turn joins these
 * steps, turning by the requested quarter turns combined with the file's EXIF orientation. IHDR
 * gets the turned sides, pHYs's densities swap when the sides do, and the eXIf tag is set upright.
 * All new IDAT chunks take the first IDAT's place and later ones are dropped; every other chunk is
 * copied byte for byte.
 */
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/picture_header/exif_orientation_tag.h"
#include "render/shared/exif_orientation.h"
#include "render/turns/file_byte_turn.h"
#include "platform/picture_file/png_format.h"
#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/png_chunks.h"
#include "render/turns/packed_turn.h"

namespace LM {

namespace {

// Idat chunks written of at most this many bytes each.
constexpr std::size_t kIdatPiece = 1 << 18;

void PutBig32(std::string& s, std::uint32_t v) {
  char bytes[4];
  PutBe32(bytes, v);
  s.append(bytes, sizeof bytes);
}

// A chunk's views point into the file passed to ReadChunks, which must outlive them.
struct Chunk {
  std::string type;
  std::string_view data;
  std::string_view whole;  // length, type, data and CRC as stored
};

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned depth = 0;
  unsigned colourType = 0;
  bool interlaced = false;
  unsigned bits = 0;  // per pixel
};

// None unless the file begins with the signature, every chunk lies whole in it and IEND is
// reached; bytes after IEND are not read.
std::optional<std::vector<Chunk>> ReadChunks(std::string_view file) {
  if (!StartsWithPngSignature(file.data(), file.size())) return std::nullopt;
  MemoryHeaderBytes in(file.data(), file.size());
  PngChunkWalk walk(in);
  std::vector<Chunk> chunks;
  while (const std::optional<PngChunkHead> head = walk.Next()) {
    if (!head->Whole()) return std::nullopt;
    chunks.push_back(Chunk{std::string(head->type.data(), head->type.size()), file.substr(head->DataAt(), head->length),
                           file.substr(head->at, kPngChunkFrameBytes + head->length)});
    if (head->Is("IEND")) return chunks;
  }
  return std::nullopt;
}

// Requires IHDR first with its 13 bytes; only compression and filter method 0 and interlace 0 or 1
// are taken.
std::optional<Header> ReadHeader(const std::vector<Chunk>& chunks) {
  if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().data.size() != 13)
    return std::nullopt;
  const std::string_view d = chunks.front().data;
  Header h;
  h.width = Be32(d.data());
  h.height = Be32(d.data() + 4);
  h.depth = static_cast<std::uint8_t>(d[8]);
  h.colourType = static_cast<std::uint8_t>(d[9]);
  h.interlaced = d[12] == 1;
  if (d[10] != 0 || d[11] != 0 || static_cast<std::uint8_t>(d[12]) > 1) return std::nullopt;
  unsigned channels = 0;
  switch (h.colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return std::nullopt;
  }
  // Sub-byte depths go only with grey and palette, and a palette never has 16 bits.
  const bool depthFits = h.depth == 8 || h.depth == 16 ||
                         ((h.colourType == 0 || h.colourType == 3) &&
                          (h.depth == 1 || h.depth == 2 || h.depth == 4));
  if (!depthFits || (h.colourType == 3 && h.depth == 16)) return std::nullopt;
  if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF)
    return std::nullopt;
  h.bits = channels * h.depth;
  // Up to what any picture the viewer shows holds; beyond it no turn.
  if (std::uint64_t{h.width} * h.height > (std::uint64_t{1} << 31)) return std::nullopt;
  return h;
}

bool IsAnimated(const std::vector<Chunk>& chunks) {
  return std::any_of(chunks.begin(), chunks.end(),
                     [](const Chunk& c) { return c.type == "acTL"; });
}

// Pixels of a pass along one side: width 10 with start 4 and step 8 gives (10 - 4 + 7) / 8 = 1; a
// side not past start gives 0.
std::uint32_t PassSide(std::uint32_t side, std::uint32_t start, std::uint32_t step) {
  return side > start ? (side - start + step - 1) / step : 0;
}

std::vector<PngPass> PassesOf(const Header& h) {
  // A non-interlaced picture is one pass over every pixel; interlaced ones use the Adam7 passes.
  if (!h.interlaced) return {kPngWholePass};
  return {kPngAdam7.begin(), kPngAdam7.end()};
}

// Undoes the row filters of one pass in place (filter bytes left).
bool Unfilter(std::uint8_t* data, std::uint32_t rows, std::size_t rowBytes, std::size_t bpp) {
  // prior points at the previous row, already unfiltered in place, so each row is rebuilt from
  // rebuilt bytes; on the first row, the bytes above and above-left count as 0.
  const std::uint8_t* prior = nullptr;
  for (std::uint32_t y = 0; y < rows; ++y) {
    std::uint8_t* row = data + y * (rowBytes + 1);
    const std::uint8_t filter = row[0];
    std::uint8_t* px = row + 1;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // a is the byte one pixel left (bpp bytes back, one byte for sub-byte depths), b the byte
      // above and c the byte above-left, as the PNG filters define them.
      const int a = i >= bpp ? px[i - bpp] : 0;
      const int b = prior ? prior[i] : 0;
      const int c = prior && i >= bpp ? prior[i - bpp] : 0;
      switch (filter) {
        case 0: break;
        case 1: px[i] = static_cast<std::uint8_t>(px[i] + a); break;
        case 2: px[i] = static_cast<std::uint8_t>(px[i] + b); break;
        case 3: px[i] = static_cast<std::uint8_t>(px[i] + (a + b) / 2); break;
        case 4: px[i] = static_cast<std::uint8_t>(px[i] + PngPaeth(a, b, c)); break;
        // An unknown filter type fails the whole picture.
        default: return false;
      }
    }
    prior = px;
  }
  return true;
}

// Filters one row into `out` (its filter byte first), choosing the filter
// whose bytes sum smallest as signed values (palette and sub-byte pictures
// keep none, which packs them best). `candidate` is the caller's, reused.
void FilterRow(const std::uint8_t* px, const std::uint8_t* prior, std::size_t rowBytes,
               std::size_t bpp, bool noFilter, std::vector<std::uint8_t>& candidate,
               std::vector<std::uint8_t>& out) {
  candidate.resize(rowBytes + 1);
  out.resize(rowBytes + 1);
  std::uint64_t bestSum = UINT64_MAX;
  // Filter 0 is always tried first and takes out, since any sum beats UINT64_MAX; with noFilter it
  // is the only one tried.
  for (int filter = 0; filter <= (noFilter ? 0 : 4); ++filter) {
    candidate[0] = static_cast<std::uint8_t>(filter);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= bpp ? px[i - bpp] : 0;
      const int b = prior ? prior[i] : 0;
      const int c = prior && i >= bpp ? prior[i - bpp] : 0;
      int predicted = 0;
      switch (filter) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = PngPaeth(a, b, c); break;
        default: break;
      }
      const auto value = static_cast<std::uint8_t>(px[i] - predicted);
      candidate[i + 1] = value;
      // Bytes count as their distance from 0 as signed values: 0xFF counts 1, 0x80 counts 128.
      sum += value < 128 ? value : 256 - value;
    }
    // The test is strictly smaller, so a tie keeps the lower filter; the swap keeps the best in
    // out and hands its old buffer back as candidate.
    if (sum < bestSum) {
      bestSum = sum;
      std::swap(out, candidate);
      candidate.resize(rowBytes + 1);
    }
  }
}

// The IDAT chunks' data inflated in turn, never joined first: a large
// picture's compressed bytes are not held twice.
std::optional<std::vector<std::uint8_t>> Inflate(const std::vector<Chunk>& chunks, std::size_t expected) {
  // Exactly as many bytes as RawBytes expects; compressed data after them is not read.
  std::vector<std::uint8_t> out(expected);
  z_stream z{};
  const int started = inflateInit(&z);
  if (started == Z_MEM_ERROR) throw std::bad_alloc();
  if (started != Z_OK) return std::nullopt;
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(expected);
  int result = Z_OK;
  for (const Chunk& c : chunks) {
    if (c.type != "IDAT" || c.data.empty()) continue;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.data.data()));
    z.avail_in = static_cast<uInt>(c.data.size());
    result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_MEM_ERROR) {
      inflateEnd(&z);
      throw std::bad_alloc();
    }
    // A data error or the stream's end stops the feed; Z_BUF_ERROR, where no progress was
    // possible, lets the next chunk continue.
    if (result != Z_OK && result != Z_BUF_ERROR) break;
    if (z.avail_out == 0) break;
  }
  // Whole only when every expected byte arrived: a stream that ends early or is corrupt gives
  // none.
  const bool whole = z.avail_out == 0 && (result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK);
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  // Length, type, data, then the CRC over type and data, as PNG lays out a chunk.
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type);
  out.append(data);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start),
                         static_cast<uInt>(out.size() - start));
  PutBig32(out, static_cast<std::uint32_t>(crc));
}


// Deflates what it is given straight into IDAT chunks of at most
// kIdatPiece bytes at the end of `out`: neither the filtered rows nor their
// compressed stream are held whole.
class IdatWriter {
 public:
  // When deflateInit fails in any other way, ready_ stays false and every Add and Finish then
  // returns false.
  explicit IdatWriter(std::string& out) : out_(out), piece_(kIdatPiece) {
    const int started = deflateInit(&z_, Z_DEFAULT_COMPRESSION);
    if (started == Z_MEM_ERROR) throw std::bad_alloc();
    ready_ = started == Z_OK;
  }
  ~IdatWriter() {
    if (ready_) deflateEnd(&z_);
  }
  IdatWriter(const IdatWriter&) = delete;
  IdatWriter& operator=(const IdatWriter&) = delete;

  // Takes bytes until all are consumed; call Add for each piece, then Finish once.
  bool Add(const std::vector<std::uint8_t>& bytes) {
    if (!ready_) return false;
    z_.next_in = const_cast<Bytef*>(bytes.data());
    z_.avail_in = static_cast<uInt>(bytes.size());
    while (z_.avail_in > 0) {
      if (Step(Z_NO_FLUSH) != Z_OK) return false;
    }
    return true;
  }

  bool Finish() {
    if (!ready_) return false;
    // Z_OK under Z_FINISH means output was left waiting for room, so it steps again.
    for (;;) {
      const int result = Step(Z_FINISH);
      if (result == Z_STREAM_END) return true;
      if (result != Z_OK) return false;
    }
  }

 private:
  // Deflates into the unused tail of piece_. A full piece, or the last bytes at the stream's end,
  // goes out as one IDAT, so every IDAT but the last holds exactly kIdatPiece bytes.
  int Step(int flush) {
    z_.next_out = piece_.data() + used_;
    z_.avail_out = static_cast<uInt>(piece_.size() - used_);
    const int result = deflate(&z_, flush);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    used_ = piece_.size() - z_.avail_out;
    if (used_ == piece_.size() || (result == Z_STREAM_END && used_ > 0)) {
      PutChunk(out_, "IDAT",
               std::string_view(reinterpret_cast<const char*>(piece_.data()), used_));
      used_ = 0;
    }
    return result;
  }

  std::string& out_;
  std::vector<std::uint8_t> piece_;
  // Bytes of piece_ filled and not yet written out.
  std::size_t used_ = 0;
  z_stream z_{};
  bool ready_ = false;
};

// Each non-empty pass stores rows of packed pixels plus one filter byte each; an empty pass stores
// nothing. For example, 8-bit RGB 10 wide and 4 high gives 4 × (30 + 1) = 124.
std::size_t RawBytes(const Header& h) {
  std::size_t total = 0;
  for (const PngPass& p : PassesOf(h)) {
    const std::uint32_t w = PassSide(h.width, p.x0, p.dx), rows = PassSide(h.height, p.y0, p.dy);
    if (w == 0 || rows == 0) continue;
    total += rows * (PackedStride(w, h.bits, 1) + 1);
  }
  return total;
}

// The whole picture, top-down, from the inflated passes. A picture of one
// pass takes the inflated bytes' own memory, its filter bytes squeezed out
// in place, so it is held once.
std::optional<PackedRaster> Decode(const Header& h, std::vector<std::uint8_t>& raw) {
  if (!h.interlaced) {
    PackedRaster whole;
    whole.width = h.width;
    whole.height = h.height;
    whole.bitsPerPixel = h.bits;
    whole.stride = PackedStride(h.width, h.bits, 1);
    // Filter distance in bytes: one for depths under a byte, 8 for 16-bit RGBA.
    const std::size_t bpp = std::max<std::size_t>(1, h.bits / 8);
    if (!Unfilter(raw.data(), h.height, whole.stride, bpp)) return std::nullopt;
    // Each row moves left by its row index plus one bytes. memmove is needed because source and
    // destination overlap, and going top to bottom never overwrites a row not yet moved.
    for (std::uint32_t y = 0; y < h.height; ++y)
      std::memmove(raw.data() + y * whole.stride, raw.data() + y * (whole.stride + 1) + 1, whole.stride);
    raw.resize(whole.stride * h.height);
    whole.bytes = std::move(raw);
    return whole;
  }
  PackedRaster full;
  full.width = h.width;
  full.height = h.height;
  full.bitsPerPixel = h.bits;
  full.stride = PackedStride(h.width, h.bits, 1);
  // Zeroed since sub-byte pixels are ORed into place.
  full.bytes.assign(full.stride * h.height, 0);
  const std::size_t bpp = std::max<std::size_t>(1, h.bits / 8);
  std::size_t at = 0;
  for (const PngPass& p : PassesOf(h)) {
    const std::uint32_t w = PassSide(h.width, p.x0, p.dx), rows = PassSide(h.height, p.y0, p.dy);
    if (w == 0 || rows == 0) continue;
    const std::size_t rowBytes = PackedStride(w, h.bits, 1);
    auto* data = reinterpret_cast<std::uint8_t*>(raw.data() + at);
    if (!Unfilter(data, rows, rowBytes, bpp)) return std::nullopt;
    PackedRaster pass;
    pass.width = w;
    pass.height = rows;
    pass.bitsPerPixel = h.bits;
    pass.stride = rowBytes;
    for (std::uint32_t y = 0; y < rows; ++y) {
      const std::uint8_t* row = data + y * (rowBytes + 1) + 1;
      pass.bytes.insert(pass.bytes.end(), row, row + rowBytes);
    }
    // Each pass pixel to its place: one turn of nothing copies pixels only.
    for (std::uint32_t y = 0; y < rows; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        // Pass pixel (x, y) lands at (x0 + x·dx, y0 + y·dy).
        const std::uint32_t fx = p.x0 + x * p.dx, fy = p.y0 + y * p.dy;
        if (h.bits >= 8) {
          std::memcpy(full.bytes.data() + fy * full.stride + fx * (h.bits / 8),
                      pass.bytes.data() + y * rowBytes + x * (h.bits / 8), h.bits / 8);
        } else {
          const unsigned mask = (1u << h.bits) - 1;
          // Pixels are packed from each byte's high bits: at 2 bits, pixel 5 sits at bit 10, in
          // byte 1, shifted 8 - 2 - 2 = 4.
          const std::size_t sbit = std::size_t{x} * h.bits, dbit = std::size_t{fx} * h.bits;
          const unsigned v =
              (pass.bytes[y * rowBytes + sbit / 8] >> (8 - h.bits - sbit % 8)) & mask;
          full.bytes[fy * full.stride + dbit / 8] |=
              static_cast<std::uint8_t>(v << (8 - h.bits - dbit % 8));
        }
      }
    }
    // at steps over the pass's rows and filter bytes, as RawBytes counted them.
    at += rows * (rowBytes + 1);
  }
  return full;
}

// The picture turned by `steps`, filtered pass by pass and written as IDAT
// chunks at the end of `out`. Each row of the turned picture is made from
// the stored one as it is written, so the turned picture is never held.
bool EncodeTurned(const Header& h, const PackedRaster& full, OrientationSteps steps, std::string& out) {
  const std::uint32_t width = TurnedWidth(full, steps), height = TurnedHeight(full, steps);
  const std::size_t bpp = std::max<std::size_t>(1, h.bits / 8);
  // Palette and sub-byte pictures keep filter 0 on every row.
  const bool noFilter = h.colourType == 3 || h.bits < 8;
  IdatWriter writer(out);
  std::vector<std::uint8_t> turnedRow(PackedStride(width, h.bits, 1));
  std::vector<std::uint8_t> candidate, filtered;
  for (const PngPass& p : PassesOf(h)) {
    // Passes are laid over the turned sides, so an interlaced file stays interlaced.
    const std::uint32_t w = PassSide(width, p.x0, p.dx), rows = PassSide(height, p.y0, p.dy);
    if (w == 0 || rows == 0) continue;
    const std::size_t rowBytes = PackedStride(w, h.bits, 1);
    // A pass that takes every pixel of its rows gets the turned row written straight in; other
    // passes pick their pixels from turnedRow.
    const bool wholeRows = p.x0 == 0 && p.dx == 1;
    std::vector<std::uint8_t> row(rowBytes), prior(rowBytes);
    for (std::uint32_t y = 0; y < rows; ++y) {
      const std::uint32_t fy = p.y0 + y * p.dy;
      TurnedRow(full, steps, fy, wholeRows ? row.data() : turnedRow.data());
      if (!wholeRows) {
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::uint32_t fx = p.x0 + x * p.dx;
          if (h.bits >= 8) {
            std::memcpy(row.data() + x * (h.bits / 8), turnedRow.data() + fx * (h.bits / 8), h.bits / 8);
          } else {
            const unsigned mask = (1u << h.bits) - 1;
            const std::size_t sbit = std::size_t{fx} * h.bits, dbit = std::size_t{x} * h.bits;
            const unsigned v = (turnedRow[sbit / 8] >> (8 - h.bits - sbit % 8)) & mask;
            row[dbit / 8] = static_cast<std::uint8_t>(row[dbit / 8] | (v << (8 - h.bits - dbit % 8)));
          }
        }
      }
      // Each pass starts with no prior row, as PNG filters every pass on its own.
      FilterRow(row.data(), y == 0 ? nullptr : prior.data(), rowBytes, bpp, noFilter, candidate, filtered);
      if (!writer.Add(filtered)) return false;
      // The unfiltered row becomes the next row's prior.
      std::swap(row, prior);
    }
  }
  return writer.Finish();
}

std::optional<std::string> Turn(std::string_view file, int quarterTurns) {
  const auto chunks = ReadChunks(file);
  if (!chunks || IsAnimated(*chunks)) return std::nullopt;
  const auto header = ReadHeader(*chunks);
  if (!header) return std::nullopt;
  std::size_t idatBytes = 0;
  for (const Chunk& c : *chunks) {
    if (c.type == "IDAT") idatBytes += c.data.size();
  }
  // Deflate shrinks no more than about a thousandfold: a picture larger
  // than its data could hold is refused before its memory is taken.
  constexpr std::size_t kMostDeflateRatio = 1032;
  const std::size_t expected = RawBytes(*header);
  // Deflate shrinks at most about 1032 to 1. With 100 IDAT bytes, raw data of 165 × 1032 = 170280
  // bytes or more is refused before any memory is taken.
  if (expected / kMostDeflateRatio > idatBytes + 64) return std::nullopt;
  auto raw = Inflate(*chunks, expected);
  if (!raw) return std::nullopt;
  const auto full = Decode(*header, *raw);
  if (!full) return std::nullopt;
  // Frees the inflated bytes before encoding; an uninterlaced picture's bytes were already moved
  // into full.
  raw.reset();
  // The viewer shows the picture as its EXIF orientation stands it: the
  // stored pixels are turned to what the user saw, turned, and the tag set
  // upright, so that readers that apply it and readers that do not both
  // see the user's turn.
  MemoryHeaderBytes in(file.data(), file.size());
  const int orientation = PictureChunkOrientation(in);
  // quarterTurns may be negative or past 3, since OrientationAfterTurn takes any count.
  const OrientationSteps steps = StepsOfOrientation(OrientationAfterTurn(orientation, quarterTurns));
  if (full->stride < PackedStride(full->width, full->bitsPerPixel, 1) ||
      full->bytes.size() / full->stride < full->height) {
    return std::nullopt;
  }
  const std::uint32_t turnedWidth = TurnedWidth(*full, steps);
  const std::uint32_t turnedHeight = TurnedHeight(*full, steps);

  const bool swap = steps.quarterTurns % 2 != 0;
  std::string out(kPngSignature);
  // About what the file holds now: the turned picture compresses alike.
  out.reserve(file.size() + (file.size() >> 4) + 65536);
  bool idatWritten = false;
  bool exifSeen = false;
  for (const Chunk& c : *chunks) {
    // Only the first eXIf ahead of the pixels is rewritten, and only when its tag was not upright;
    // any other eXIf is copied as stored.
    if (c.type == "eXIf" && !exifSeen && !idatWritten && orientation != kOrientationUpright) {
      // The chunk the orientation was read from: every other byte stays.
      exifSeen = true;
      std::string data(c.data);
      if (!PatchExifBlockOrientation(reinterpret_cast<std::uint8_t*>(data.data()), data.size(), kOrientationUpright)) {
        return std::nullopt;
      }
      PutChunk(out, c.type, data);
    } else if (c.type == "IHDR") {
      std::string data(c.data);
      std::string sides;
      PutBig32(sides, turnedWidth);
      PutBig32(sides, turnedHeight);
      // Only the sides change; depth, colour type and interlacing stay, and PutChunk sets a new
      // CRC.
      data.replace(0, 8, sides);
      PutChunk(out, c.type, data);
    } else if (c.type == "IDAT") {
      // Every new IDAT goes where the first one stood; later stored ones are dropped.
      if (idatWritten) continue;
      idatWritten = true;
      if (!EncodeTurned(*header, *full, steps, out)) return std::nullopt;
    } else if (c.type == "pHYs" && swap && c.data.size() == 9) {
      std::string data(c.data);
      data.replace(0, 8, std::string(c.data.substr(4, 4)) + std::string(c.data.substr(0, 4)));
      PutChunk(out, c.type, data);
    } else {
      out.append(c.whole);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> TurnPngBytes(std::string_view file, int quarterTurns) {
  return Turn(file, quarterTurns);
}

}  // namespace LM
