#include "render/decode/png_pipeline_decode.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/base/fresh_memory.h"
#include "platform/picture_header/byte_order.h"
#include "platform/picture_file/png_format.h"
#include "platform/picture_header/png_chunks.h"


namespace LM {
namespace {

static_assert(FI_RGBA_RED == 2 && FI_RGBA_BLUE == 0, "rows are written B G R A");

// The largest side, as the largest chunk length: the format stores no number past it.
constexpr std::uint32_t kMaxSide = kPngLargestChunkLength;
// Inflated rows travel from the inflating thread to the unfiltering one in
// bands of about this size (a band holds at least one row).
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
constexpr int kBands = 4;
// While the unfiltering thread waits for the bitmap's fresh memory (FreeImage
// touches it whole, a slow start on a large picture), the inflating thread
// may run this far ahead in bands made for it. Every band is held beside the
// picture until the decode ends, so this is memory the decode peaks with.
constexpr std::size_t kMaxBandsAhead = std::size_t{8} << 20;
// Compressed data is read in pieces of this size.
constexpr std::size_t kReadBytes = std::size_t{256} << 10;
// libpng leaves pixels alone when file gamma × screen gamma is within 5 % of
// one; FreeImage's screen gamma is 2.2. In libpng's fixed point (1e5).
constexpr std::uint64_t kScreenGammaFixed = 220000;
constexpr std::uint64_t kGammaLow = 95000;
constexpr std::uint64_t kGammaHigh = 105000;

enum ColourType : std::uint8_t { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  std::uint8_t colour = 0;
  bool interlaced = false;
  unsigned channels = 0;
  // Bytes of one whole pixel in the filtered rows (at least one).
  unsigned pixelBytes = 0;
};

std::uint32_t PassExtent(std::uint32_t whole, std::uint32_t start, std::uint32_t step) {
  return whole > start ? (whole - start + step - 1) / step : 0;
}

std::uint64_t RowBytes(const Header& h, std::uint32_t width) {
  return (std::uint64_t{width} * h.channels * h.depth + 7) / 8;
}

// The inflated size: every pass's rows, each with its filter byte.
std::uint64_t InflatedBytes(const Header& h) {
  if (!h.interlaced) return std::uint64_t{h.height} * (RowBytes(h, h.width) + 1);
  std::uint64_t total = 0;
  for (const PngPass& pass : kPngAdam7) {
    const std::uint32_t w = PassExtent(h.width, pass.x0, pass.dx);
    const std::uint32_t rows = PassExtent(h.height, pass.y0, pass.dy);
    if (w != 0 && rows != 0) total += std::uint64_t{rows} * (RowBytes(h, w) + 1);
  }
  return total;
}

PngRefusal ReadHeader(const std::uint8_t* data, Header* h) {
  h->width = Be32(data);
  h->height = Be32(data + 4);
  h->depth = data[8];
  h->colour = data[9];
  if (h->width == 0 || h->height == 0 || h->width > kMaxSide || h->height > kMaxSide ||
      data[10] != 0 || data[11] != 0 || data[12] > 1) {
    return PngRefusal::kBadHeader;
  }
  h->interlaced = data[12] == 1;
  const unsigned d = h->depth;
  bool valid = false;
  switch (h->colour) {
    case kGrey: valid = d == 1 || d == 2 || d == 4 || d == 8 || d == 16; h->channels = 1; break;
    case kPalette: valid = d == 1 || d == 2 || d == 4 || d == 8; h->channels = 1; break;
    case kRgb: valid = d == 8 || d == 16; h->channels = 3; break;
    case kGreyAlpha: valid = d == 8 || d == 16; h->channels = 2; break;
    case kRgba: valid = d == 8 || d == 16; h->channels = 4; break;
    default: break;
  }
  if (!valid) return PngRefusal::kBadHeader;
  h->pixelBytes = std::max(1u, h->channels * d / 8);
  return PngRefusal::kNone;
}

// Undoes one row's filter in place; prev is the row above, already undone
// (zeros above the first row of a pass).
bool Unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t bytes,
              unsigned bpp) {
  switch (filter) {
    case 0: return true;
    case 1:
      for (std::size_t i = bpp; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < bpp && i < bytes; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
      }
      for (std::size_t i = bpp; i < bytes; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      }
      return true;
    case 4:
      for (std::size_t i = 0; i < bpp && i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      for (std::size_t i = bpp; i < bytes; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + PngPaeth(row[i - bpp], prev[i], prev[i - bpp]));
      }
      return true;
    default: return false;
  }
}

// Writes `count` unfiltered pixels of `src` to every `step`th pixel of `dst`,
// in FreeImage's order. Sixteen-bit samples keep their high byte, which PNG
// stores first.
template <unsigned kChannels, unsigned kSampleBytes>
void WritePixels(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count, std::uint32_t step) {
  constexpr unsigned in = kChannels * kSampleBytes;
  constexpr unsigned s = kSampleBytes;
  if constexpr (kChannels == 1) {
    for (std::uint32_t i = 0; i < count; ++i, src += in, dst += step) dst[0] = src[0];
  } else if constexpr (kChannels == 2) {
    const std::size_t out = std::size_t{4} * step;
    for (std::uint32_t i = 0; i < count; ++i, src += in, dst += out) {
      dst[0] = dst[1] = dst[2] = src[0];
      dst[3] = src[s];
    }
  } else if constexpr (kChannels == 3) {
    const std::size_t out = std::size_t{3} * step;
    for (std::uint32_t i = 0; i < count; ++i, src += in, dst += out) {
      dst[0] = src[2 * s];
      dst[1] = src[s];
      dst[2] = src[0];
    }
  } else {
    const std::size_t out = std::size_t{4} * step;
    for (std::uint32_t i = 0; i < count; ++i, src += in, dst += out) {
      dst[0] = src[2 * s];
      dst[1] = src[s];
      dst[2] = src[0];
      dst[3] = src[3 * s];
    }
  }
}

using PixelWriter = void (*)(const std::uint8_t*, std::uint8_t*, std::uint32_t, std::uint32_t);

PixelWriter WriterFor(const Header& h) {
  const bool wide = h.depth == 16;
  switch (h.channels) {
    case 1: return wide ? &WritePixels<1, 2> : &WritePixels<1, 1>;
    case 2: return wide ? &WritePixels<2, 2> : &WritePixels<2, 1>;
    case 3: return wide ? &WritePixels<3, 2> : &WritePixels<3, 1>;
    default: return wide ? &WritePixels<4, 2> : &WritePixels<4, 1>;
  }
}

unsigned OutputBpp(const Header& h) {
  switch (h.channels) {
    case 1: return 8;
    case 3: return 24;
    default: return 32;
  }
}

// The order rows come in: one pass, or the seven of Adam7, each row with
// its filter byte.
class RowWalker {
 public:
  explicit RowWalker(const Header& h) : h_(h) {
    passes_ = h.interlaced ? kPngAdam7.data() : &kPngWholePass;
    passCount_ = h.interlaced ? kPngAdam7.size() : 1;
    pass_ = -1;
    NextPass();
  }
  bool Done() const { return pass_ >= static_cast<int>(passCount_); }
  const PngPass& pass() const { return passes_[pass_]; }
  std::uint32_t width() const { return width_; }
  std::uint32_t row() const { return row_; }
  bool FirstOfPass() const { return row_ == 0; }
  // Bytes of the current row without its filter byte.
  std::size_t bytes() const { return bytes_; }
  void Next() {
    if (++row_ >= rows_) NextPass();
  }

 private:
  void NextPass() {
    row_ = 0;
    while (++pass_ < static_cast<int>(passCount_)) {
      width_ = PassExtent(h_.width, passes_[pass_].x0, passes_[pass_].dx);
      rows_ = PassExtent(h_.height, passes_[pass_].y0, passes_[pass_].dy);
      if (width_ != 0 && rows_ != 0) break;
    }
    if (!Done()) bytes_ = RowBytes(h_, width_);
  }

  const Header& h_;
  const PngPass* passes_;
  std::size_t passCount_;
  int pass_;
  std::uint32_t width_ = 0, rows_ = 0, row_ = 0;
  std::size_t bytes_ = 0;
};

struct Band {
  std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
};

// Bands handed from the inflating thread to the unfiltering one; the same
// few buffers go round.
class BandQueue {
 public:
  explicit BandQueue(std::size_t bandBytes) : bandBytes_(bandBytes) {}
  bool Allocate(int bands) {
    for (int i = 0; i < bands; ++i) {
      if (!MakeBand()) return false;
    }
    return true;
  }
  std::size_t bandBytes() const { return bandBytes_; }

  // Null once the reader stopped.
  std::uint8_t* TakeFree() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (free_.empty() && !writing_ && owned_.size() * bandBytes_ < kMaxBandsAhead) MakeBand();
    changed_.wait(lock, [this] { return !free_.empty() || stopped_; });
    if (stopped_) return nullptr;
    std::uint8_t* band = free_.front();
    free_.pop_front();
    return band;
  }
  void PutReady(Band band) {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.push_back(band);
    changed_.notify_all();
  }
  // False when no more bands come.
  bool TakeReady(Band* band) {
    std::unique_lock<std::mutex> lock(mutex_);
    writing_ = true;
    changed_.wait(lock, [this] { return !ready_.empty() || ended_ || stopped_; });
    if (stopped_ || ready_.empty()) return false;
    *band = ready_.front();
    ready_.pop_front();
    return true;
  }
  void PutFree(std::uint8_t* band) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(band);
    changed_.notify_all();
  }
  // The writer has sent its last band.
  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // The reader gives up: the writer stops waiting for room.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  bool MakeBand() {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bandBytes_]);
    if (!buffer) return false;
    base::MapForWriting(buffer.get(), bandBytes_);
    free_.push_back(buffer.get());
    owned_.push_back(std::move(buffer));
    return true;
  }

  std::size_t bandBytes_;
  // Set once the writer has its bitmap and takes bands: no more are made.
  bool writing_ = false;
  std::vector<std::unique_ptr<std::uint8_t[]>> owned_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t*> free_;
  std::deque<Band> ready_;
  bool ended_ = false;
  bool stopped_ = false;
};

bool ChunkNameValid(const std::uint8_t* name) {
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t c = name[i] | 0x20;
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

bool Named(const std::uint8_t* name, const char* what) { return std::memcmp(name, what, 4) == 0; }

std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const uInt piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, data, piece));
    data += piece;
    size -= piece;
  }
  return crc;
}

struct ChunkHead {
  std::uint32_t length = 0;
  std::uint8_t name[4] = {};
  std::uint64_t dataAt = 0;
  bool critical() const { return !(name[0] & 0x20); }
};

// Reads the chunks of one file in order.
class ChunkReader {
 public:
  ChunkReader(const PngReadAt& read, std::uint64_t size) : read_(read), size_(size) {}

  PngRefusal Signature() {
    std::uint8_t signature[kPngSignature.size()];
    if (size_ < sizeof signature || !read_(0, signature, sizeof signature) ||
        !StartsWithPngSignature(signature, sizeof signature)) {
      return PngRefusal::kNotPng;
    }
    pos_ = sizeof signature;
    return PngRefusal::kNone;
  }
  PngRefusal Next(ChunkHead* chunk) {
    std::uint8_t head[kPngChunkHeadBytes];
    if (pos_ + sizeof head > size_ || !read_(pos_, head, sizeof head)) return PngRefusal::kTruncated;
    const PngChunkHead read = ReadPngChunkHead(head, pos_, size_);
    chunk->length = read.length;
    std::memcpy(chunk->name, read.type.data(), 4);
    if (read.fit == PngChunkFit::kOverLimit || !ChunkNameValid(chunk->name)) return PngRefusal::kBadChunk;
    if (!read.Whole()) return PngRefusal::kTruncated;
    chunk->dataAt = read.DataAt();
    pos_ = read.Next();
    return PngRefusal::kNone;
  }
  // The chunk's data read whole into `data`, checked against its checksum.
  PngRefusal ReadData(const ChunkHead& chunk, std::vector<std::uint8_t>* data) {
    data->resize(chunk.length);
    if (chunk.length != 0 && !read_(chunk.dataAt, data->data(), chunk.length)) return PngRefusal::kTruncated;
    return CheckCrc(chunk, Crc(Crc(0, chunk.name, 4), data->data(), data->size()));
  }
  PngRefusal CheckCrc(const ChunkHead& chunk, std::uint32_t crc) {
    std::uint8_t stored[4];
    if (!read_(chunk.dataAt + chunk.length, stored, 4)) return PngRefusal::kTruncated;
    return Be32(stored) == crc ? PngRefusal::kNone : PngRefusal::kChunkChecksum;
  }
  const PngReadAt& read() const { return read_; }

 private:
  const PngReadAt& read_;
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
};

struct Chunks {
  Header header;
  std::array<RGBQUAD, 256> palette{};
  unsigned paletteSize = 0;
  std::array<BYTE, 256> alpha{};
  unsigned alphaSize = 0;
  bool hasResolution = false;
  std::uint32_t dotsX = 0, dotsY = 0;
};

// Reads what comes before the pixel data; leaves `firstData` at the first
// IDAT chunk.
PngRefusal ReadLeadingChunks(ChunkReader& reader, int flags, std::uint64_t maxPixels, Chunks* out,
                             ChunkHead* firstData) {
  PngRefusal step = reader.Signature();
  if (step != PngRefusal::kNone) return step;
  ChunkHead chunk;
  std::vector<std::uint8_t> data;
  step = reader.Next(&chunk);
  if (step != PngRefusal::kNone) return step;
  if (!Named(chunk.name, "IHDR") || chunk.length != 13) return PngRefusal::kBadHeader;
  step = reader.ReadData(chunk, &data);
  if (step != PngRefusal::kNone) return step;
  step = ReadHeader(data.data(), &out->header);
  if (step != PngRefusal::kNone) return step;
  const Header& h = out->header;
  if (std::uint64_t{h.width} * h.height > maxPixels) return PngRefusal::kOverPixelBudget;
  // FreeImage keeps sub-byte depths packed; those pictures are small.
  if (h.depth < 8) return PngRefusal::kLeftToFreeImage;

  while (true) {
    step = reader.Next(&chunk);
    if (step != PngRefusal::kNone) return step;
    if (Named(chunk.name, "IDAT")) break;
    if (Named(chunk.name, "IEND")) return PngRefusal::kNoPixelData;
    if (chunk.critical()) {
      if (!Named(chunk.name, "PLTE")) return PngRefusal::kUnknownCriticalChunk;
      step = reader.ReadData(chunk, &data);
      if (step != PngRefusal::kNone) return step;
      if (h.colour != kPalette) continue;  // a suggestion for true-colour pictures
      const unsigned entries = chunk.length / 3;
      if (chunk.length % 3 != 0 || entries == 0 || entries > 256u || out->paletteSize != 0) {
        return PngRefusal::kBadPalette;
      }
      for (unsigned i = 0; i < entries; ++i) {
        out->palette[i].rgbRed = data[3 * i];
        out->palette[i].rgbGreen = data[3 * i + 1];
        out->palette[i].rgbBlue = data[3 * i + 2];
      }
      out->paletteSize = entries;
      continue;
    }
    // Ancillary chunks: the few that change pixels or their reading. A
    // damaged one is dropped, as libpng drops it.
    if (Named(chunk.name, "eXIf")) return PngRefusal::kLeftToFreeImage;  // FreeImage keeps the EXIF
    const bool transparency = Named(chunk.name, "tRNS");
    const bool gamma = Named(chunk.name, "gAMA");
    const bool resolution = Named(chunk.name, "pHYs");
    if ((!transparency && !gamma && !resolution) || chunk.length > 256) continue;
    step = reader.ReadData(chunk, &data);
    if (step == PngRefusal::kChunkChecksum) continue;
    if (step != PngRefusal::kNone) return step;
    if (transparency) {
      if (h.colour == kGrey || h.colour == kRgb) {
        return PngRefusal::kLeftToFreeImage;  // FreeImage widens these to alpha
      }
      if (h.colour == kPalette && out->paletteSize != 0 && chunk.length != 0 &&
          chunk.length <= out->paletteSize && out->alphaSize == 0) {
        std::copy(data.begin(), data.end(), out->alpha.begin());
        out->alphaSize = chunk.length;
      }
    } else if (gamma) {
      if (chunk.length != 4 || (flags & PNG_IGNOREGAMMA)) continue;
      const std::uint64_t fileGamma = Be32(data.data());
      if (fileGamma == 0) continue;  // libpng ignores it
      const std::uint64_t product = fileGamma * kScreenGammaFixed / 100000;
      if (product < kGammaLow || product > kGammaHigh) return PngRefusal::kLeftToFreeImage;
    } else if (chunk.length == 9 && data[8] == 1) {
      out->hasResolution = true;
      out->dotsX = Be32(data.data());
      out->dotsY = Be32(data.data() + 4);
    }
  }
  if (h.colour == kPalette && out->paletteSize == 0) return PngRefusal::kBadPalette;
  *firstData = chunk;
  return PngRefusal::kNone;
}

// What follows the pixel data, up to IEND: only its soundness matters.
PngRefusal ReadTrailingChunks(ChunkReader& reader) {
  ChunkHead chunk;
  std::vector<std::uint8_t> data;
  while (true) {
    const PngRefusal step = reader.Next(&chunk);
    if (step != PngRefusal::kNone) return step;
    if (Named(chunk.name, "IEND")) return PngRefusal::kNone;
    if (Named(chunk.name, "IDAT")) return PngRefusal::kNoPixelData;
    if (Named(chunk.name, "eXIf")) return PngRefusal::kLeftToFreeImage;
    if (!chunk.critical()) continue;
    if (!Named(chunk.name, "PLTE")) return PngRefusal::kUnknownCriticalChunk;
    const PngRefusal read = reader.ReadData(chunk, &data);
    if (read != PngRefusal::kNone) return read;
  }
}

// The IDAT run as one stream of compressed bytes, each chunk's checksum
// checked as its end is reached.
class DataStream {
 public:
  DataStream(ChunkReader& reader, const ChunkHead& first) : reader_(reader), chunk_(first) {
    crc_ = Crc(0, chunk_.name, 4);
  }
  // Up to `room` bytes into `out`; 0 at the end of the run.
  PngRefusal Read(std::uint8_t* out, std::size_t room, std::size_t* got) {
    *got = 0;
    while (used_ == chunk_.length) {
      if (ended_) return PngRefusal::kNone;
      PngRefusal step = reader_.CheckCrc(chunk_, crc_);
      if (step != PngRefusal::kNone) return step;
      ChunkHead next;
      step = reader_.Next(&next);
      if (step != PngRefusal::kNone) return step;
      if (!Named(next.name, "IDAT")) {
        ended_ = true;
        pending_ = next;
        return PngRefusal::kNone;
      }
      chunk_ = next;
      used_ = 0;
      crc_ = Crc(0, chunk_.name, 4);
    }
    const std::size_t take = std::min<std::size_t>(room, chunk_.length - used_);
    if (!reader_.read()(chunk_.dataAt + used_, out, take)) return PngRefusal::kTruncated;
    crc_ = Crc(crc_, out, take);
    used_ += take;
    *got = take;
    return PngRefusal::kNone;
  }
  // Reads the rest of the run (data past the picture's rows, which libpng
  // lets pass), leaving the reader after it.
  PngRefusal Finish(std::vector<std::uint8_t>& scratch) {
    std::size_t got = 0;
    do {
      const PngRefusal step = Read(scratch.data(), scratch.size(), &got);
      if (step != PngRefusal::kNone) return step;
    } while (got != 0);
    return PngRefusal::kNone;
  }
  // The chunk after the run, already read by Finish.
  const ChunkHead& pending() const { return pending_; }

 private:
  ChunkReader& reader_;
  ChunkHead chunk_;
  ChunkHead pending_;
  std::uint64_t used_ = 0;
  std::uint32_t crc_ = 0;
  bool ended_ = false;
};

struct InflaterDeleter {
  void operator()(z_stream* stream) const {
    inflateEnd(stream);
    delete stream;
  }
};

// Inflates the IDAT run into bands of whole rows for the writer.
PngRefusal InflateBands(const Header& h, DataStream& data, BandQueue& queue) {
  std::unique_ptr<z_stream, InflaterDeleter> stream(new (std::nothrow) z_stream{});
  if (!stream) return PngRefusal::kOutOfMemory;
  if (inflateInit(stream.get()) != Z_OK) {
    delete stream.release();
    return PngRefusal::kOutOfMemory;
  }
  std::vector<std::uint8_t> input(kReadBytes);
  RowWalker rows(h);
  bool inputEnded = false;
  while (!rows.Done()) {
    std::uint8_t* band = queue.TakeFree();
    if (!band) return PngRefusal::kNone;  // the writer stopped: it has the reason
    std::size_t want = 0;
    while (!rows.Done() && want + rows.bytes() + 1 <= queue.bandBytes()) {
      want += rows.bytes() + 1;
      rows.Next();
    }
    stream->next_out = band;
    stream->avail_out = static_cast<uInt>(want);
    while (stream->avail_out != 0) {
      if (stream->avail_in == 0 && !inputEnded) {
        std::size_t got = 0;
        const PngRefusal read = data.Read(input.data(), input.size(), &got);
        if (read != PngRefusal::kNone) return read;
        inputEnded = got == 0;
        stream->next_in = input.data();
        stream->avail_in = static_cast<uInt>(got);
      }
      const int inflated = inflate(stream.get(), Z_NO_FLUSH);
      if (inflated == Z_STREAM_END && stream->avail_out != 0) return PngRefusal::kBadCompressedData;
      if (inflated == Z_BUF_ERROR && inputEnded) return PngRefusal::kBadCompressedData;
      if (inflated != Z_OK && inflated != Z_STREAM_END && inflated != Z_BUF_ERROR) {
        return PngRefusal::kBadCompressedData;
      }
    }
    queue.PutReady(Band{band, want});
  }
  std::vector<std::uint8_t>& scratch = input;
  return data.Finish(scratch);
}

// Unfilters the bands' rows and writes them into the bitmap, bottom-up as
// FreeImage keeps them. Runs on a thread of its own.
class RowWriter {
 public:
  RowWriter(const Header& h, BandQueue& queue) : h_(h), queue_(queue) {}

  void Run() {
    dib_ = FreeImage_Allocate(static_cast<int>(h_.width), static_cast<int>(h_.height),
                              static_cast<int>(OutputBpp(h_)));
    if (!dib_) {
      failure_ = PngRefusal::kOutOfMemory;
      queue_.Stop();
      return;
    }
    const PixelWriter write = WriterFor(h_);
    const unsigned outPixel = OutputBpp(h_) / 8;
    const std::size_t widest = RowBytes(h_, h_.width);
    const std::vector<std::uint8_t> zeros(widest, 0);
    std::vector<std::uint8_t> above(widest, 0);
    RowWalker rows(h_);
    Band band;
    while (!rows.Done() && queue_.TakeReady(&band)) {
      std::uint8_t* at = band.data;
      const std::uint8_t* prev = nullptr;
      while (at < band.data + band.bytes) {
        const std::size_t bytes = rows.bytes();
        if (rows.FirstOfPass()) prev = zeros.data();
        else if (!prev) prev = above.data();
        std::uint8_t* row = at + 1;
        if (!Unfilter(at[0], row, prev, bytes, h_.pixelBytes)) {
          failure_ = PngRefusal::kBadRowFilter;
          queue_.Stop();
          return;
        }
        const PngPass& pass = rows.pass();
        const std::uint32_t y = pass.y0 + rows.row() * pass.dy;
        BYTE* line = FreeImage_GetScanLine(dib_, static_cast<int>(h_.height - 1 - y));
        write(row, line + std::size_t{pass.x0} * outPixel, rows.width(), pass.dx);
        prev = row;
        at += bytes + 1;
        rows.Next();
      }
      // The band goes back to the reader: its last row is kept for the next.
      if (prev) std::copy_n(prev, std::min(widest, static_cast<std::size_t>(band.data + band.bytes - prev)), above.begin());
      queue_.PutFree(band.data);
    }
    if (!rows.Done() && failure_ == PngRefusal::kNone) failure_ = PngRefusal::kBadCompressedData;
  }

  FIBITMAP* Take() {
    FIBITMAP* dib = dib_;
    dib_ = nullptr;
    return dib;
  }
  PngRefusal failure() const { return failure_; }
  ~RowWriter() {
    if (dib_) FreeImage_Unload(dib_);
  }

 private:
  const Header& h_;
  BandQueue& queue_;
  FIBITMAP* dib_ = nullptr;
  PngRefusal failure_ = PngRefusal::kNone;
};

void Finish(const Header& h, const Chunks& chunks, FIBITMAP* dib) {
  if (h.channels == 1) {
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    if (h.colour == kPalette) {
      std::copy_n(chunks.palette.begin(), chunks.paletteSize, palette);
      if (chunks.alphaSize != 0) {
        FreeImage_SetTransparencyTable(dib, const_cast<BYTE*>(chunks.alpha.data()),
                                       static_cast<int>(chunks.alphaSize));
      }
    } else {
      for (int i = 0; i < 256; ++i) {
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
      }
    }
  }
  if (h.channels == 2 || h.channels == 4) FreeImage_SetTransparent(dib, TRUE);
  if (chunks.hasResolution) {
    FreeImage_SetDotsPerMeterX(dib, chunks.dotsX);
    FreeImage_SetDotsPerMeterY(dib, chunks.dotsY);
  }
}

}  // namespace

PngPipelineResult DecodePngPipelined(const PngReadAt& read, std::uint64_t size, int flags,
                              std::uint64_t maxPixels) {
  PngPipelineResult result;
  ChunkReader reader(read, size);
  Chunks chunks;
  ChunkHead first;
  result.refusal = ReadLeadingChunks(reader, flags, maxPixels, &chunks, &first);
  if (result.refusal != PngRefusal::kNone) return result;
  const Header& h = chunks.header;

  // A small picture is one band on this thread: a second thread and its
  // bands would cost more than they save.
  const std::uint64_t inflatedBytes = InflatedBytes(h);
  const bool small = inflatedBytes <= kBandBytes;
  BandQueue queue(small ? static_cast<std::size_t>(inflatedBytes)
                        : std::max<std::size_t>(kBandBytes, RowBytes(h, h.width) + 1));
  if (!queue.Allocate(small ? 1 : kBands)) {
    result.refusal = PngRefusal::kOutOfMemory;
    return result;
  }
  // Inflating is the one step that cannot be shared out; the unfiltering
  // and the bitmap's fresh memory go to a second thread beside it.
  RowWriter writer(h, queue);
  std::thread writing;
  if (!small) {
    try {
      writing = std::thread([&writer] { writer.Run(); });
    } catch (const std::exception&) {
      result.refusal = PngRefusal::kOutOfMemory;
      return result;
    }
  }
  DataStream data(reader, first);
  PngRefusal inflated = InflateBands(h, data, queue);
  if (inflated != PngRefusal::kNone) queue.Stop();
  queue.End();
  if (writing.joinable()) writing.join();
  else if (inflated == PngRefusal::kNone) writer.Run();
  if (inflated == PngRefusal::kNone) inflated = writer.failure();
  if (inflated == PngRefusal::kNone) {
    const ChunkHead& after = data.pending();
    if (Named(after.name, "IEND")) inflated = PngRefusal::kNone;
    else if (Named(after.name, "eXIf")) inflated = PngRefusal::kLeftToFreeImage;
    else if (after.critical() && !Named(after.name, "PLTE")) inflated = PngRefusal::kUnknownCriticalChunk;
    else inflated = ReadTrailingChunks(reader);
  }
  result.refusal = inflated;
  if (result.refusal != PngRefusal::kNone) return result;
  result.bitmap = writer.Take();
  Finish(h, chunks, result.bitmap);
  return result;
}

PngPipelineResult DecodePngPipelined(const std::uint8_t* data, std::size_t size, int flags,
                              std::uint64_t maxPixels) {
  const PngReadAt read = [data, size](std::uint64_t offset, void* out, std::size_t count) {
    if (offset > size || count > size - offset) return false;
    if (count != 0) std::memcpy(out, data + offset, count);
    return true;
  };
  return DecodePngPipelined(read, size, flags, maxPixels);
}

bool PngRefusalIsFinal(PngRefusal refusal) {
  return refusal != PngRefusal::kNone && refusal != PngRefusal::kLeftToFreeImage &&
         refusal != PngRefusal::kOutOfMemory;
}

const char* PngRefusalLogText(PngRefusal refusal) {
  switch (refusal) {
    case PngRefusal::kNone: return "decoded";
    case PngRefusal::kLeftToFreeImage: return "left to FreeImage";
    case PngRefusal::kOutOfMemory: return "out of memory";
    case PngRefusal::kNotPng: return "no PNG signature";
    case PngRefusal::kBadHeader: return "bad IHDR";
    case PngRefusal::kBadChunk: return "bad chunk length or name";
    case PngRefusal::kChunkChecksum: return "chunk checksum mismatch";
    case PngRefusal::kTruncated: return "file ends early";
    case PngRefusal::kBadPalette: return "missing or bad palette";
    case PngRefusal::kNoPixelData: return "missing or split pixel data";
    case PngRefusal::kBadCompressedData: return "pixel data does not inflate to the picture";
    case PngRefusal::kBadRowFilter: return "unknown row filter";
    case PngRefusal::kUnknownCriticalChunk: return "unknown critical chunk";
    case PngRefusal::kOverPixelBudget: return "over the pixel budget";
  }
  return "unknown";
}

}  // namespace LM
