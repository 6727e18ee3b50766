#include "render/frames/webp_frames.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace LM {

namespace {

std::uint32_t WebpLE(const QByteArray& bytes, qsizetype at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return value;
}

void PutWebpLE(QByteArray* out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out->append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A chunk of the RIFF container: its payload lies inside the file.
struct WebpChunk {
  QByteArray fourcc;
  std::int64_t payload = 0;
  std::int64_t size = 0;
  std::int64_t next = 0;  // where the chunk after it starts
};

// The chunk at `at`, when the whole of it lies before `end`.
std::optional<WebpChunk> ChunkAt(const FrameSource& source, std::int64_t at, std::int64_t end) {
  if (at < 0 || end - at < 8) return std::nullopt;
  const QByteArray head = source.Read(at, 8);
  if (head.size() != 8) return std::nullopt;
  WebpChunk chunk;
  chunk.fourcc = head.left(4);
  chunk.size = static_cast<std::int64_t>(WebpLE(head, 4, 4));
  chunk.payload = at + 8;
  if (chunk.size > end - chunk.payload) return std::nullopt;
  chunk.next = chunk.payload + chunk.size + (chunk.size & 1);
  return chunk;
}

struct WebpAnimFrame {
  QRect area;
  int delayMs = 0;
  bool over = true;      // blended over the canvas, else in place of its rectangle
  bool dispose = false;  // its rectangle made transparent before the next frame
  std::optional<WebpChunk> alpha;  // the frame's chunks in the file
  WebpChunk image;
};

// Finds the frame's ALPH and image chunks inside its ANMF payload.
bool FindFrameParts(const FrameSource& source, std::int64_t from, std::int64_t end, WebpAnimFrame* frame) {
  for (std::int64_t at = from; at < end;) {
    const std::optional<WebpChunk> chunk = ChunkAt(source, at, end);
    if (!chunk) return false;
    if (chunk->fourcc == "ALPH") frame->alpha = chunk;
    if (chunk->fourcc == "VP8 " || chunk->fourcc == "VP8L") {
      frame->image = *chunk;
      return true;
    }
    at = chunk->next;
  }
  return false;
}

// The frame's ALPH and image chunks as a still file; empty when they cannot
// be read.
QByteArray StillOfFrame(const FrameSource& source, const WebpAnimFrame& frame) {
  bool read = true;
  const auto whole = [&](const WebpChunk& chunk) {
    QByteArray out = source.Read(chunk.payload - 8, 8 + chunk.size);
    read = read && out.size() == 8 + chunk.size;
    if (chunk.size & 1) out.append('\0');
    return out;
  };
  QByteArray content("WEBP");
  if (frame.alpha && frame.image.fourcc == "VP8 ") {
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
    const QByteArray head = in.Read(0, 12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WEBP") return false;
    const std::int64_t riffSize = static_cast<std::int64_t>(WebpLE(head, 4, 4));
    // Bytes after the container are no part of it; a container cut short is
    // damaged.
    if (riffSize < 4 || riffSize > in.Size() - 8) return false;
    const std::int64_t end = 8 + riffSize;
    const std::optional<WebpChunk> header = ChunkAt(in, 12, end);
    if (!header || header->fourcc != "VP8X" || header->size < 10) return false;
    const QByteArray fields = in.Read(header->payload, 10);
    if (fields.size() != 10 || (static_cast<unsigned char>(fields[0]) & 0x02) == 0) return false;
    size_ = QSize(static_cast<int>(WebpLE(fields, 4, 3)) + 1, static_cast<int>(WebpLE(fields, 7, 3)) + 1);
    const QRect canvas(QPoint(0, 0), size_);
    for (std::int64_t at = header->next; at < end;) {
      const std::optional<WebpChunk> chunk = ChunkAt(in, at, end);
      if (!chunk) return false;
      at = chunk->next;
      if (chunk->fourcc != "ANMF") continue;
      if (chunk->size < 16 || static_cast<int>(frames_.size()) >= maxFrames) return false;
      const QByteArray p = in.Read(chunk->payload, 16);
      if (p.size() != 16) return false;
      WebpAnimFrame frame;
      frame.area = QRect(static_cast<int>(WebpLE(p, 0, 3)) * 2, static_cast<int>(WebpLE(p, 3, 3)) * 2,
                         static_cast<int>(WebpLE(p, 6, 3)) + 1, static_cast<int>(WebpLE(p, 9, 3)) + 1);
      frame.delayMs = static_cast<int>(WebpLE(p, 12, 3));
      const unsigned flags = static_cast<unsigned char>(p[15]);
      frame.over = (flags & 0x02) == 0;
      frame.dispose = (flags & 0x01) != 0;
      if (!canvas.contains(frame.area)) return false;
      if (!FindFrameParts(in, chunk->payload + 16, chunk->payload + chunk->size, &frame)) return false;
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
