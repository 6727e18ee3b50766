#include "render/frames/apng_frames.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/byte_reader.h"
#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/png_chunks.h"

namespace LM {
namespace {

// A chunk whose bytes are only checked is read in pieces of this size; one
// that describes the animation is held, up to a size no such chunk needs.
constexpr std::int64_t kCheckedPieceBytes = std::int64_t{1} << 20;
constexpr std::uint32_t kMaxKeptChunkBytes = std::uint32_t{16} << 20;
// Records of the chunks the frames need (about 48 bytes each): thousands
// of times an animation's controls and data parts.
constexpr std::size_t kMaxChunkRecords = std::size_t{1} << 18;

constexpr std::uint32_t Tag(const char (&name)[5]) {
  return (std::uint32_t{static_cast<unsigned char>(name[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(name[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(name[2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(name[3])};
}

constexpr std::uint32_t kIHDR = Tag("IHDR");
constexpr std::uint32_t kIDAT = Tag("IDAT");
constexpr std::uint32_t kIEND = Tag("IEND");
constexpr std::uint32_t kACTL = Tag("acTL");
constexpr std::uint32_t kFCTL = Tag("fcTL");
constexpr std::uint32_t kFDAT = Tag("fdAT");
// The mark left for chunks no frame uses between two runs of picture data:
// no chunk's type is 0.
constexpr std::uint32_t kPartingChunk = 0;

// Chunks every frame's picture needs besides its data: they describe how
// the samples are read, so each must come before the data.
bool IsSharedChunk(std::uint32_t type) {
  return type == Tag("PLTE") || type == Tag("tRNS") || type == Tag("gAMA") ||
         type == Tag("cHRM") || type == Tag("iCCP") || type == Tag("sRGB") ||
         type == Tag("sBIT");
}

enum DisposeOp : std::uint8_t { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
enum BlendOp : std::uint8_t { kBlendSource = 0, kBlendOver = 1 };

void AppendU32(QByteArray* out, std::uint32_t value) {
  char bytes[4];
  PutBe32(bytes, value);
  out->append(bytes, 4);
}

// A run of the file's bytes: a frame's data is read when the frame is made.
struct Span {
  std::int64_t at = 0;
  std::uint32_t length = 0;
};

struct Chunk {
  std::uint32_t type = 0;
  Span span;
  // The chunk's bytes where the reading needs them (the frame data's
  // sequence number only); none for the data itself and unknown chunks.
  QByteArray data;

  base::ByteReader Reader() const {
    return base::ByteReader(data.constData(), static_cast<std::size_t>(data.size()));
  }
  // The chunk's leading 32-bit number (a count or a sequence number); 0
  // when the chunk is shorter.
  std::uint32_t FirstU32() const { return Reader().U32BE(); }
};

uLong TypeCrc(std::uint32_t type) {
  std::uint8_t typeBytes[4];
  PutBe32(typeBytes, type);
  return crc32(0L, typeBytes, 4);
}

std::uint32_t ChunkCrc(std::uint32_t type, const unsigned char* data, std::uint32_t length) {
  uLong crc = TypeCrc(type);
  if (length > 0) crc = crc32(crc, data, length);
  return static_cast<std::uint32_t>(crc);
}

void AppendChunk(QByteArray* out, std::uint32_t type, const unsigned char* data,
                 std::uint32_t length) {
  AppendU32(out, length);
  AppendU32(out, type);
  if (length > 0) out->append(reinterpret_cast<const char*>(data), length);
  AppendU32(out, ChunkCrc(type, data, length));
}

// Splits the file into its chunks up to and including IEND. Anything that
// runs past the end, a length past the format's limit or a wrong CRC fails
// the whole file: a damaged animation is not half played. Only the chunks
// the frames need get a record (the header, the animation's controls, the
// data, and the shared chunks before the data), each within the records an
// animation may take; the others are only read in pieces for their CRC, and
// together (with their lengths, types and CRCs) may take no more than the
// room a picture file has for what is not its pixels. A chunk that parts
// two runs of picture data leaves a mark, so that the data is still known
// to be split.
bool ReadChunks(const FrameSource& source, std::vector<Chunk>* chunks) {
  const std::int64_t size = source.Size();
  const QByteArray signature = source.Read(0, static_cast<std::int64_t>(kPngSignature.size()));
  if (!StartsWithPngSignature(signature.constData(), static_cast<std::size_t>(signature.size()))) return false;
  auto at = static_cast<std::int64_t>(kPngSignature.size());
  bool seenData = false;
  std::uint64_t unusedBytes = 0;
  while (true) {
    const QByteArray head = source.Read(at, static_cast<std::int64_t>(kPngChunkHeadBytes));
    if (head.size() != static_cast<qsizetype>(kPngChunkHeadBytes)) return false;
    const PngChunkHead read = ReadPngChunkHead(reinterpret_cast<const std::uint8_t*>(head.constData()),
                                               static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(size));
    if (!read.Whole()) return false;
    Chunk chunk;
    chunk.span.length = read.length;
    chunk.type = read.TypeCode();
    chunk.span.at = static_cast<std::int64_t>(read.DataAt());
    const bool kept = chunk.type == kIHDR || chunk.type == kACTL || chunk.type == kFCTL ||
                      (!seenData && IsSharedChunk(chunk.type));
    const bool recorded = kept || chunk.type == kIDAT || chunk.type == kFDAT || chunk.type == kIEND;
    if (kept && chunk.span.length > kMaxKeptChunkBytes) return false;
    if (!recorded) {
      unusedBytes += kPngChunkFrameBytes + chunk.span.length;
      if (unusedBytes > kFileSlackBytes) return false;
    }
    uLong crc = TypeCrc(chunk.type);
    for (std::int64_t done = 0; done < chunk.span.length;) {
      const std::int64_t piece = kept ? chunk.span.length : std::min(kCheckedPieceBytes, chunk.span.length - done);
      const QByteArray bytes = source.Read(chunk.span.at + done, piece);
      if (bytes.size() != piece) return false;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(piece));
      if (kept) chunk.data = bytes;
      if (done == 0 && chunk.type == kFDAT) chunk.data = bytes.left(4);
      done += piece;
    }
    const QByteArray stored = source.Read(chunk.span.at + chunk.span.length, 4);
    if (stored.size() != 4 || Be32(stored.constData()) != static_cast<std::uint32_t>(crc)) return false;
    at = static_cast<std::int64_t>(read.Next());
    if (chunk.type == kIDAT) seenData = true;
    if (!recorded) {
      if (chunks->empty() || chunks->back().type != kIDAT) continue;
      chunk = Chunk{kPartingChunk, chunk.span, {}};
    }
    if (chunks->size() >= kMaxChunkRecords) return false;
    chunks->push_back(std::move(chunk));
    if (chunks->back().type == kIEND) return true;
  }
}

struct FrameControl {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint16_t delayNum = 0;
  std::uint16_t delayDen = 0;
  std::uint8_t dispose = kDisposeNone;
  std::uint8_t blend = kBlendSource;
};

struct PendingFrame {
  FrameControl control;
  std::vector<Span> data;  // data parts, fdAT's without its sequence number
};

struct Animation {
  Chunk header;  // IHDR
  std::vector<Chunk> shared;
  std::vector<PendingFrame> frames;
  std::uint32_t canvasWidth = 0;
  std::uint32_t canvasHeight = 0;
};

std::optional<FrameControl> ReadFrameControl(const Chunk& chunk, std::uint32_t canvasWidth,
                                             std::uint32_t canvasHeight) {
  if (chunk.span.length != 26) return std::nullopt;
  base::ByteReader in = chunk.Reader();
  in.Skip(4);  // sequence number
  FrameControl control;
  control.width = in.U32BE();
  control.height = in.U32BE();
  control.x = in.U32BE();
  control.y = in.U32BE();
  control.delayNum = in.U16BE();
  control.delayDen = in.U16BE();
  control.dispose = in.U8();
  control.blend = in.U8();
  if (!in.ok() || control.width == 0 || control.height == 0 || control.dispose > kDisposePrevious ||
      control.blend > kBlendOver)
    return std::nullopt;
  if (std::uint64_t{control.x} + control.width > canvasWidth ||
      std::uint64_t{control.y} + control.height > canvasHeight)
    return std::nullopt;
  return control;
}

// Checks the chunk order and bounds and gathers each frame's parts; bounds
// of 0 leave the canvas and the frames together unbounded (but for its sides).
struct AnimationBounds {
  int maxFrames;
  std::int64_t maxCanvasPixels;
  std::int64_t maxTotalPixels;
};

bool ReadAnimation(const std::vector<Chunk>& chunks, const AnimationBounds& bounds, Animation* animation) {
  if (chunks.empty() || chunks[0].type != kIHDR || chunks[0].span.length != 13) return false;
  animation->header = chunks[0];
  base::ByteReader header = chunks[0].Reader();
  const std::uint32_t width = header.U32BE();
  const std::uint32_t height = header.U32BE();
  if (width == 0 || height == 0 || width > kApngMaxSide || height > kApngMaxSide) return false;
  const std::int64_t canvasPixels = std::int64_t{width} * height;
  if (bounds.maxCanvasPixels != 0 && canvasPixels > bounds.maxCanvasPixels) return false;
  animation->canvasWidth = width;
  animation->canvasHeight = height;

  std::uint32_t frameCount = 0;  // from acTL; 0 until it is seen
  std::uint32_t nextSequence = 0;
  bool seenIdat = false;
  bool defaultIsFrame = false;  // an fcTL came before IDAT
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    const Chunk& chunk = chunks[i];
    if (chunk.type == kIDAT) {
      // The picture's data parts must follow one another.
      if (seenIdat && chunks[i - 1].type != kIDAT) return false;
      seenIdat = true;
      if (defaultIsFrame) animation->frames.back().data.push_back(chunk.span);
    } else if (chunk.type == kACTL) {
      if (seenIdat || frameCount != 0 || chunk.span.length != 8) return false;
      frameCount = chunk.FirstU32();
      if (frameCount == 0 || frameCount > static_cast<std::uint32_t>(bounds.maxFrames)) return false;
      if (bounds.maxTotalPixels != 0 && canvasPixels * frameCount > bounds.maxTotalPixels) return false;
    } else if (chunk.type == kFCTL) {
      if (frameCount == 0 || chunk.span.length < 4 || chunk.FirstU32() != nextSequence++) return false;
      if (animation->frames.size() >= frameCount) return false;
      if (!animation->frames.empty() && animation->frames.back().data.empty()) return false;
      std::optional<FrameControl> control = ReadFrameControl(chunk, width, height);
      if (!control) return false;
      if (animation->frames.empty()) {
        defaultIsFrame = !seenIdat;
        // The default picture as a frame covers the canvas.
        if (defaultIsFrame && (control->x != 0 || control->y != 0 || control->width != width ||
                               control->height != height))
          return false;
        // Nothing precedes the first frame to go back to.
        if (control->dispose == kDisposePrevious) control->dispose = kDisposeBackground;
      }
      animation->frames.push_back({*control, {}});
    } else if (chunk.type == kFDAT) {
      if (!seenIdat || animation->frames.empty() || chunk.span.length <= 4) return false;
      if (defaultIsFrame && animation->frames.size() == 1) return false;
      if (chunk.FirstU32() != nextSequence++) return false;
      animation->frames.back().data.push_back({chunk.span.at + 4, chunk.span.length - 4});
    } else if (chunk.type == kIEND) {
      break;
    } else if (!seenIdat && IsSharedChunk(chunk.type)) {
      animation->shared.push_back(chunk);
    }
  }
  if (frameCount == 0 || !seenIdat || animation->frames.size() != frameCount) return false;
  return !animation->frames.back().data.empty();
}

// One frame as a PNG of its own: the file's header with the frame's size,
// the shared chunks, and the frame's data as IDAT; empty when the data
// cannot be read.
QByteArray StandalonePng(const Animation& animation, const PendingFrame& frame, const FrameSource& source) {
  QByteArray png(kPngSignature.data(), static_cast<qsizetype>(kPngSignature.size()));
  unsigned char header[13];
  std::memcpy(header, animation.header.data.constData(), 13);
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<unsigned char>(frame.control.width >> (24 - 8 * i));
    header[4 + i] = static_cast<unsigned char>(frame.control.height >> (24 - 8 * i));
  }
  AppendChunk(&png, kIHDR, header, 13);
  for (const Chunk& chunk : animation.shared) {
    AppendChunk(&png, chunk.type, reinterpret_cast<const unsigned char*>(chunk.data.constData()), chunk.span.length);
  }
  for (const Span& part : frame.data) {
    const QByteArray bytes = source.Read(part.at, part.length);
    if (bytes.size() != static_cast<qsizetype>(part.length)) return {};
    AppendChunk(&png, kIDAT, reinterpret_cast<const unsigned char*>(bytes.constData()), part.length);
  }
  AppendChunk(&png, kIEND, nullptr, 0);
  return png;
}

int DelayMs(const FrameControl& control) {
  const int den = control.delayDen == 0 ? 100 : control.delayDen;
  const int ms = static_cast<int>(std::int64_t{control.delayNum} * 1000 / den);
  // Players treat near-zero delays as "as fast as you can" and slow them down.
  return ms < 10 ? 100 : ms;
}

void DrawFrame(QImage* canvas, const QImage& picture, const FrameControl& control) {
  DrawOnCanvas(canvas, picture, QPoint(static_cast<int>(control.x), static_cast<int>(control.y)),
               control.blend == kBlendOver);
}

void ClearRegion(QImage* canvas, const FrameControl& control) {
  ClearOnCanvas(canvas, QRect(static_cast<int>(control.x), static_cast<int>(control.y),
                              static_cast<int>(control.width), static_cast<int>(control.height)));
}

// Composes the frames one after another on one canvas: each read hands out
// the canvas as it shows during that frame, shared until the next read
// draws on it.
class ApngCanvasReader final : public ComposedFrames {
 public:
  bool Open(std::shared_ptr<const FrameSource> source, const AnimationBounds& bounds) {
    source_ = std::move(source);  // the kept chunks may share its memory
    std::vector<Chunk> chunks;
    if (!source_ || !ReadChunks(*source_, &chunks) || !ReadAnimation(chunks, bounds, &animation_)) {
      return false;
    }
    return true;
  }

  QSize CanvasSize() const override {
    return QSize(static_cast<int>(animation_.canvasWidth), static_cast<int>(animation_.canvasHeight));
  }
  int FrameCount() const override { return static_cast<int>(animation_.frames.size()); }

  bool Read(QImage* shown, int* delayMs) override {
    if (next_ >= animation_.frames.size()) return false;
    // Made at the first frame: the caller judges the canvas's size first.
    // The picture handed out last keeps its pixels: the canvas is copied
    // here, where a shortage of memory can still be told.
    if (!MakeCanvasOwn(&canvas_, CanvasSize())) return false;
    // What the frame before leaves behind, before this one is drawn.
    if (!disposed_) {
      const FrameControl& last = animation_.frames[next_ - 1].control;
      if (last.dispose == kDisposeBackground) {
        ClearRegion(&canvas_, last);
      } else if (last.dispose == kDisposePrevious) {
        DrawFrame(&canvas_, before_, {last.width, last.height, last.x, last.y, 0, 0,
                                      kDisposeNone, kBlendSource});
      }
      before_ = QImage();
      disposed_ = true;
    }
    const PendingFrame& frame = animation_.frames[next_];
    const FrameControl& control = frame.control;
    QImage picture;
    if (!picture.loadFromData(StandalonePng(animation_, frame, *source_), "PNG")) return false;
    if (picture.width() != static_cast<int>(control.width) ||
        picture.height() != static_cast<int>(control.height))
      return false;
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) return false;
    if (control.dispose == kDisposePrevious) {
      before_ = canvas_.copy(QRect(static_cast<int>(control.x), static_cast<int>(control.y),
                                   static_cast<int>(control.width), static_cast<int>(control.height)));
      if (before_.isNull()) return false;
    }
    DrawFrame(&canvas_, picture, control);
    *shown = canvas_;
    *delayMs = DelayMs(control);
    ++next_;
    disposed_ = false;
    return true;
  }

 private:
  std::shared_ptr<const FrameSource> source_;
  Animation animation_;
  QImage canvas_;
  QImage before_;  // what a frame that restores its area covered
  std::size_t next_ = 0;
  bool disposed_ = true;
};

}  // namespace

bool DecodeApngFrames(const QByteArray& bytes, std::vector<ApngFrame>* frames) {
  frames->clear();
  ApngCanvasReader reader;
  if (!reader.Open(BytesSource(bytes), {kApngMaxFrames, kApngMaxCanvasPixels, kApngMaxTotalPixels})) return false;
  ApngFrame frame;
  while (frames->size() < static_cast<std::size_t>(reader.FrameCount())) {
    if (!reader.Read(&frame.image, &frame.delayMs)) {
      frames->clear();
      return false;
    }
    frames->push_back(frame);
  }
  return true;
}

std::unique_ptr<ComposedFrames> OpenApngFrames(std::shared_ptr<const FrameSource> source, int maxFrames) {
  auto reader = std::make_unique<ApngCanvasReader>();
  if (!reader->Open(std::move(source), {maxFrames, 0, 0})) return nullptr;
  return reader;
}

std::unique_ptr<ComposedFrames> OpenApngFrames(const QByteArray& bytes, int maxFrames) {
  return OpenApngFrames(BytesSource(bytes), maxFrames);
}

}  // namespace LM
