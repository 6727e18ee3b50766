#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/picture_header/exif_orientation_tag.h"
#include "render/turns/exif_orientation.h"
#include "render/turns/file_byte_turn.h"
#include "platform/picture_file/byte_order.h"
#include "platform/picture_file/png_format.h"
#include "render/turns/packed_turn.h"

namespace LM {

namespace {

// Idat chunks written of at most this many bytes each.
constexpr std::size_t kIdatPiece = 1 << 18;

void PutBig32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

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

std::optional<std::vector<Chunk>> ReadChunks(std::string_view file) {
  if (file.substr(0, 8) != kPngSignature) return std::nullopt;
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::uint32_t length = Be32(file.data() + at);
    if (length > file.size() - at - 12) return std::nullopt;
    Chunk chunk{std::string(file.substr(at + 4, 4)), file.substr(at + 8, length),
                file.substr(at, 12 + std::size_t{length})};
    at += 12 + std::size_t{length};
    chunks.push_back(chunk);
    if (chunks.back().type == "IEND") return chunks;
  }
  return std::nullopt;
}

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

std::uint32_t PassSide(std::uint32_t side, std::uint32_t start, std::uint32_t step) {
  return side > start ? (side - start + step - 1) / step : 0;
}

std::vector<PngPass> PassesOf(const Header& h) {
  if (!h.interlaced) return {kPngWholePass};
  return {kPngAdam7.begin(), kPngAdam7.end()};
}

// Undoes the row filters of one pass in place (filter bytes left).
bool Unfilter(std::uint8_t* data, std::uint32_t rows, std::size_t rowBytes, std::size_t bpp) {
  const std::uint8_t* prior = nullptr;
  for (std::uint32_t y = 0; y < rows; ++y) {
    std::uint8_t* row = data + y * (rowBytes + 1);
    const std::uint8_t filter = row[0];
    std::uint8_t* px = row + 1;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= bpp ? px[i - bpp] : 0;
      const int b = prior ? prior[i] : 0;
      const int c = prior && i >= bpp ? prior[i - bpp] : 0;
      switch (filter) {
        case 0: break;
        case 1: px[i] = static_cast<std::uint8_t>(px[i] + a); break;
        case 2: px[i] = static_cast<std::uint8_t>(px[i] + b); break;
        case 3: px[i] = static_cast<std::uint8_t>(px[i] + (a + b) / 2); break;
        case 4: px[i] = static_cast<std::uint8_t>(px[i] + PngPaeth(a, b, c)); break;
        default: return false;
      }
    }
    prior = px;
  }
  return true;
}

// Filters one row, choosing the filter whose bytes sum smallest as signed
// values (palette and sub-byte pictures keep none, which packs them best).
void FilterRow(const std::uint8_t* px, const std::uint8_t* prior, std::size_t rowBytes,
               std::size_t bpp, bool noFilter, std::string& out) {
  std::string best;
  std::uint64_t bestSum = UINT64_MAX;
  std::string candidate(rowBytes + 1, '\0');
  for (int filter = 0; filter <= (noFilter ? 0 : 4); ++filter) {
    candidate[0] = static_cast<char>(filter);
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
      candidate[i + 1] = static_cast<char>(value);
      sum += value < 128 ? value : 256 - value;
    }
    if (sum < bestSum) {
      bestSum = sum;
      best = candidate;
    }
  }
  out += best;
}

std::optional<std::string> Inflate(std::string_view in, std::size_t expected) {
  std::string out(expected, '\0');
  z_stream z{};
  const int started = inflateInit(&z);
  if (started == Z_MEM_ERROR) throw std::bad_alloc();
  if (started != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(expected);
  const int result = inflate(&z, Z_FINISH);
  if (result == Z_MEM_ERROR) {
    inflateEnd(&z);
    throw std::bad_alloc();
  }
  const bool whole = z.avail_out == 0 && (result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK);
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

std::optional<std::string> Deflate(const std::string& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  const int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                               reinterpret_cast<const Bytef*>(in.data()),
                               static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result != Z_OK) return std::nullopt;
  out.resize(size);
  return out;
}

void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type);
  out.append(data);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start),
                         static_cast<uInt>(out.size() - start));
  PutBig32(out, static_cast<std::uint32_t>(crc));
}

std::size_t RawBytes(const Header& h) {
  std::size_t total = 0;
  for (const PngPass& p : PassesOf(h)) {
    const std::uint32_t w = PassSide(h.width, p.x0, p.dx), rows = PassSide(h.height, p.y0, p.dy);
    if (w == 0 || rows == 0) continue;
    total += rows * (PackedStride(w, h.bits, 1) + 1);
  }
  return total;
}

// The whole picture, top-down, from the inflated passes.
std::optional<PackedRaster> Decode(const Header& h, std::string& raw) {
  PackedRaster full;
  full.width = h.width;
  full.height = h.height;
  full.bitsPerPixel = h.bits;
  full.stride = PackedStride(h.width, h.bits, 1);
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
        const std::uint32_t fx = p.x0 + x * p.dx, fy = p.y0 + y * p.dy;
        if (h.bits >= 8) {
          std::memcpy(full.bytes.data() + fy * full.stride + fx * (h.bits / 8),
                      pass.bytes.data() + y * rowBytes + x * (h.bits / 8), h.bits / 8);
        } else {
          const unsigned mask = (1u << h.bits) - 1;
          const std::size_t sbit = std::size_t{x} * h.bits, dbit = std::size_t{fx} * h.bits;
          const unsigned v =
              (pass.bytes[y * rowBytes + sbit / 8] >> (8 - h.bits - sbit % 8)) & mask;
          full.bytes[fy * full.stride + dbit / 8] |=
              static_cast<std::uint8_t>(v << (8 - h.bits - dbit % 8));
        }
      }
    }
    at += rows * (rowBytes + 1);
  }
  return full;
}

// The filtered passes of a whole picture, ready to deflate.
std::string Encode(const Header& h, const PackedRaster& full) {
  std::string out;
  const std::size_t bpp = std::max<std::size_t>(1, h.bits / 8);
  const bool noFilter = h.colourType == 3 || h.bits < 8;
  for (const PngPass& p : PassesOf(h)) {
    const std::uint32_t w = PassSide(full.width, p.x0, p.dx),
                        rows = PassSide(full.height, p.y0, p.dy);
    if (w == 0 || rows == 0) continue;
    const std::size_t rowBytes = PackedStride(w, h.bits, 1);
    std::vector<std::uint8_t> row(rowBytes), prior(rowBytes);
    for (std::uint32_t y = 0; y < rows; ++y) {
      std::fill(row.begin(), row.end(), 0);
      const std::uint32_t fy = p.y0 + y * p.dy;
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t fx = p.x0 + x * p.dx;
        if (h.bits >= 8) {
          std::memcpy(row.data() + x * (h.bits / 8),
                      full.bytes.data() + fy * full.stride + fx * (h.bits / 8), h.bits / 8);
        } else {
          const unsigned mask = (1u << h.bits) - 1;
          const std::size_t sbit = std::size_t{fx} * h.bits, dbit = std::size_t{x} * h.bits;
          const unsigned v =
              (full.bytes[fy * full.stride + sbit / 8] >> (8 - h.bits - sbit % 8)) & mask;
          row[dbit / 8] = static_cast<std::uint8_t>(row[dbit / 8] | (v << (8 - h.bits - dbit % 8)));
        }
      }
      FilterRow(row.data(), y == 0 ? nullptr : prior.data(), rowBytes, bpp, noFilter, out);
      std::swap(row, prior);
    }
  }
  return out;
}

std::optional<std::string> Turn(std::string_view file, int quarterTurns) {
  const auto chunks = ReadChunks(file);
  if (!chunks || IsAnimated(*chunks)) return std::nullopt;
  const auto header = ReadHeader(*chunks);
  if (!header) return std::nullopt;
  std::string idat;
  for (const Chunk& c : *chunks) {
    if (c.type == "IDAT") idat.append(c.data);
  }
  // Deflate shrinks no more than about a thousandfold: a picture larger
  // than its data could hold is refused before its memory is taken.
  constexpr std::size_t kMostDeflateRatio = 1032;
  const std::size_t expected = RawBytes(*header);
  if (expected / kMostDeflateRatio > idat.size() + 64) return std::nullopt;
  auto raw = Inflate(idat, expected);
  if (!raw) return std::nullopt;
  const auto full = Decode(*header, *raw);
  if (!full) return std::nullopt;
  // The viewer shows the picture as its EXIF orientation stands it: the
  // stored pixels are turned to what the user saw, turned, and the tag set
  // upright, so that readers that apply it and readers that do not both
  // see the user's turn.
  MemoryHeaderBytes in(file.data(), file.size());
  const int orientation = PictureChunkOrientation(in);
  const OrientationSteps steps = StepsOfOrientation(OrientationAfterTurn(orientation, quarterTurns));
  const auto turned = TurnPacked(*full, steps, 1);
  if (!turned) return std::nullopt;
  const auto compressed = Deflate(Encode(*header, *turned));
  if (!compressed) return std::nullopt;

  const bool swap = steps.quarterTurns % 2 != 0;
  std::string out(kPngSignature);
  bool idatWritten = false;
  bool exifSeen = false;
  for (const Chunk& c : *chunks) {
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
      PutBig32(sides, turned->width);
      PutBig32(sides, turned->height);
      data.replace(0, 8, sides);
      PutChunk(out, c.type, data);
    } else if (c.type == "IDAT") {
      if (idatWritten) continue;
      idatWritten = true;
      for (std::size_t at = 0; at < compressed->size(); at += kIdatPiece)
        PutChunk(out, "IDAT", std::string_view(*compressed).substr(at, kIdatPiece));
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
