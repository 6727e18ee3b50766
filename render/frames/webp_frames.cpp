#include "render/frames/webp_frames.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/riff_chunks.h"

namespace LM {

namespace {

// The low `count` bytes (3 or 4) of `value`, appended little-endian.
void PutWebpLE(QByteArray* out, std::uint32_t value, int count) {
  char bytes[4];
  PutLe32(bytes, value);
  out->append(bytes, count);
}

// The bytes of `data` at `at` as a little-endian number of 3 or 4 bytes;
// the caller has checked they are there.
std::uint32_t WebpLE(const QByteArray& data, qsizetype at, int count) {
  return count == 3 ? Le24(data.constData() + at) : Le32(data.constData() + at);
}

// The chunk at `at`, when the whole of it lies before `end`.
std::optional<RiffChunkHead> ChunkAt(const FrameSource& source, std::int64_t at, std::int64_t end) {
  if (at < 0 || end - at < static_cast<std::int64_t>(kRiffChunkHeadBytes)) return std::nullopt;
  const QByteArray head = source.Read(at, static_cast<std::int64_t>(kRiffChunkHeadBytes));
  if (head.size() != static_cast<qsizetype>(kRiffChunkHeadBytes)) return std::nullopt;
  const RiffChunkHead chunk =
      ReadRiffChunkHead(reinterpret_cast<const std::uint8_t*>(head.constData()), static_cast<std::uint64_t>(at));
  if (!chunk.PayloadWithin(static_cast<std::uint64_t>(end))) return std::nullopt;
  return chunk;
}

std::int64_t PayloadOf(const RiffChunkHead& chunk) { return static_cast<std::int64_t>(chunk.PayloadAt()); }
std::int64_t NextOf(const RiffChunkHead& chunk) { return static_cast<std::int64_t>(chunk.Next()); }

struct WebpAnimFrame {
  QRect area;
  int delayMs = 0;
  bool over = true;      // blended over the canvas, else in place of its rectangle
  bool dispose = false;  // its rectangle made transparent before the next frame
  std::optional<RiffChunkHead> alpha;  // the frame's chunks in the file
  RiffChunkHead image;
};

// Finds the frame's ALPH and image chunks inside its ANMF payload.
bool FindFrameParts(const FrameSource& source, std::int64_t from, std::int64_t end, WebpAnimFrame* frame) {
  for (std::int64_t at = from; at < end;) {
    const std::optional<RiffChunkHead> chunk = ChunkAt(source, at, end);
    if (!chunk) return false;
    if (chunk->Is("ALPH")) frame->alpha = chunk;
    if (chunk->Is("VP8 ") || chunk->Is("VP8L")) {
      frame->image = *chunk;
      return true;
    }
    at = NextOf(*chunk);
  }
  return false;
}

// The frame's ALPH and image chunks as a still file; empty when they cannot
// be read.
QByteArray StillOfFrame(const FrameSource& source, const WebpAnimFrame& frame) {
  bool read = true;
  const auto whole = [&](const RiffChunkHead& chunk) {
    const std::int64_t bytes = static_cast<std::int64_t>(kRiffChunkHeadBytes) + chunk.size;
    QByteArray out = source.Read(static_cast<std::int64_t>(chunk.at), bytes);
    read = read && out.size() == bytes;
    if (chunk.size & 1) out.append('\0');
    return out;
  };
  QByteArray content("WEBP");
  if (frame.alpha && frame.image.Is("VP8 ")) {
    // A lossy picture takes its alpha plane from a chunk of its own, which
    // only the extended layout carries.
    QByteArray header;
    header.append(static_cast<char>(0x10));
    header.append(3, '\0');
    PutWebpLE(&header, static_cast<std::uint32_t>(frame.area.width() - 1), 3);
    PutWebpLE(&header, static_cast<std::uint32_t>(frame.area.height() - 1), 3);
    content += "VP8X";
    PutWebpLE(&content, static_cast<std::uint32_t>(header.size()), 4);
    content += header + whole(*frame.alpha);
  }
  content += whole(frame.image);
  if (!read) return {};
  QByteArray file("RIFF");
  PutWebpLE(&file, static_cast<std::uint32_t>(content.size()), 4);
  return file + content;
}

class WebpCanvasReader final : public ComposedFrames {
 public:
  bool Open(std::shared_ptr<const FrameSource> source, int maxFrames) {
    source_ = std::move(source);
    if (!source_) return false;
    const FrameSource& in = *source_;
    const QByteArray head = in.Read(0, static_cast<std::int64_t>(kRiffHeadBytes));
    if (head.size() != static_cast<qsizetype>(kRiffHeadBytes) || !head.startsWith("RIFF") || head.mid(8, 4) != "WEBP") {
      return false;
    }
    const std::int64_t riffSize = static_cast<std::int64_t>(WebpLE(head, 4, 4));
    // Bytes after the container are no part of it; a container cut short is
    // damaged.
    if (riffSize < 4 || riffSize > in.Size() - 8) return false;
    const std::int64_t end = 8 + riffSize;
    const std::optional<RiffChunkHead> header = ChunkAt(in, static_cast<std::int64_t>(kRiffHeadBytes), end);
    if (!header || !header->Is("VP8X") || header->size < 10) return false;
    const QByteArray fields = in.Read(PayloadOf(*header), 10);
    if (fields.size() != 10 || (static_cast<unsigned char>(fields[0]) & 0x02) == 0) return false;
    size_ = QSize(static_cast<int>(WebpLE(fields, 4, 3)) + 1, static_cast<int>(WebpLE(fields, 7, 3)) + 1);
    const QRect canvas(QPoint(0, 0), size_);
    for (std::int64_t at = NextOf(*header); at < end;) {
      const std::optional<RiffChunkHead> chunk = ChunkAt(in, at, end);
      if (!chunk) return false;
      at = NextOf(*chunk);
      if (!chunk->Is("ANMF")) continue;
      if (chunk->size < 16 || static_cast<int>(frames_.size()) >= maxFrames) return false;
      const QByteArray p = in.Read(PayloadOf(*chunk), 16);
      if (p.size() != 16) return false;
      WebpAnimFrame frame;
      frame.area = QRect(static_cast<int>(WebpLE(p, 0, 3)) * 2, static_cast<int>(WebpLE(p, 3, 3)) * 2,
                         static_cast<int>(WebpLE(p, 6, 3)) + 1, static_cast<int>(WebpLE(p, 9, 3)) + 1);
      frame.delayMs = static_cast<int>(WebpLE(p, 12, 3));
      const unsigned flags = static_cast<unsigned char>(p[15]);
      frame.over = (flags & 0x02) == 0;
      frame.dispose = (flags & 0x01) != 0;
      if (!canvas.contains(frame.area)) return false;
      if (!FindFrameParts(in, PayloadOf(*chunk) + 16, PayloadOf(*chunk) + chunk->size, &frame)) return false;
      frames_.push_back(std::move(frame));
    }
    return !frames_.empty();
  }

  QSize CanvasSize() const override { return size_; }
  int FrameCount() const override { return static_cast<int>(frames_.size()); }

  bool Read(QImage* shown, int* delayMs) override {
    if (next_ >= frames_.size()) return false;
    // Made at the first frame: the caller judges the canvas's size first.
    if (!MakeCanvasOwn(&canvas_, size_)) return false;
    if (next_ > 0 && frames_[next_ - 1].dispose) ClearOnCanvas(&canvas_, frames_[next_ - 1].area);
    const WebpAnimFrame& frame = frames_[next_];
    QImage picture;
    if (!picture.loadFromData(StillOfFrame(*source_, frame), "WEBP") || picture.size() != frame.area.size()) {
      return false;
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) return false;
    DrawOnCanvas(&canvas_, picture, frame.area.topLeft(), frame.over);
    *shown = canvas_;
    *delayMs = frame.delayMs;
    ++next_;
    return true;
  }

 private:
  std::shared_ptr<const FrameSource> source_;
  QSize size_;
  std::vector<WebpAnimFrame> frames_;
  QImage canvas_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<ComposedFrames> OpenWebpFrames(std::shared_ptr<const FrameSource> source, int maxFrames) {
  auto reader = std::make_unique<WebpCanvasReader>();
  if (!reader->Open(std::move(source), maxFrames)) return nullptr;
  return reader;
}

std::unique_ptr<ComposedFrames> OpenWebpFrames(const QByteArray& bytes, int maxFrames) {
  return OpenWebpFrames(BytesSource(bytes), maxFrames);
}

}  // namespace LM
