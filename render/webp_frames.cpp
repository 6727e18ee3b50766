#include "render/webp_frames.h"

#include <QImage>

#include <cstdint>
#include <cstring>
#include <optional>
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

// A chunk of the RIFF container: its payload lies inside the bytes.
struct WebpChunk {
  QByteArray fourcc;
  qsizetype payload = 0;
  qsizetype size = 0;
  qsizetype next = 0;  // where the chunk after it starts
};

// The chunk at `at`, when the whole of it lies before `end`.
std::optional<WebpChunk> ChunkAt(const QByteArray& bytes, qsizetype at, qsizetype end) {
  if (at < 0 || end - at < 8) return std::nullopt;
  WebpChunk chunk;
  chunk.fourcc = bytes.mid(at, 4);
  chunk.size = static_cast<qsizetype>(WebpLE(bytes, at + 4, 4));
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
  qsizetype from = 0;    // the frame's chunks in the file
  qsizetype end = 0;
};

// The frame's ALPH and image chunks inside an ANMF payload, as a still file.
QByteArray StillOfFrame(const QByteArray& bytes, qsizetype from, qsizetype end, QSize size) {
  std::optional<WebpChunk> alpha, image;
  for (qsizetype at = from; at < end;) {
    const std::optional<WebpChunk> chunk = ChunkAt(bytes, at, end);
    if (!chunk) return {};
    if (chunk->fourcc == "ALPH" && !image) alpha = chunk;
    if (chunk->fourcc == "VP8 " || chunk->fourcc == "VP8L") {
      image = chunk;
      break;
    }
    at = chunk->next;
  }
  if (!image) return {};
  const auto whole = [&bytes](const WebpChunk& chunk) {
    QByteArray out = bytes.mid(chunk.payload - 8, 8 + chunk.size);
    if (chunk.size & 1) out.append('\0');
    return out;
  };
  QByteArray content("WEBP");
  if (alpha && image->fourcc == "VP8 ") {
    // A lossy picture takes its alpha plane from a chunk of its own, which
    // only the extended layout carries.
    QByteArray header;
    header.append(static_cast<char>(0x10));
    header.append(3, '\0');
    PutWebpLE(&header, static_cast<std::uint32_t>(size.width() - 1), 3);
    PutWebpLE(&header, static_cast<std::uint32_t>(size.height() - 1), 3);
    content += "VP8X";
    PutWebpLE(&content, static_cast<std::uint32_t>(header.size()), 4);
    content += header + whole(*alpha);
  }
  content += whole(*image);
  QByteArray file("RIFF");
  PutWebpLE(&file, static_cast<std::uint32_t>(content.size()), 4);
  return file + content;
}

class WebpCanvasReader final : public SOUI::ComposedFrames {
 public:
  bool Open(const QByteArray& bytes, int maxFrames) {
    bytes_ = bytes;
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WEBP") return false;
    const qsizetype riffSize = static_cast<qsizetype>(WebpLE(bytes, 4, 4));
    // Bytes after the container are no part of it; a container cut short is
    // damaged.
    if (riffSize < 4 || riffSize > bytes.size() - 8) return false;
    const qsizetype end = 8 + riffSize;
    const std::optional<WebpChunk> header = ChunkAt(bytes, 12, end);
    if (!header || header->fourcc != "VP8X" || header->size < 10) return false;
    if ((static_cast<unsigned char>(bytes[header->payload]) & 0x02) == 0) return false;
    size_ = QSize(static_cast<int>(WebpLE(bytes, header->payload + 4, 3)) + 1,
                  static_cast<int>(WebpLE(bytes, header->payload + 7, 3)) + 1);
    const QRect canvas(QPoint(0, 0), size_);
    for (qsizetype at = header->next; at < end;) {
      const std::optional<WebpChunk> chunk = ChunkAt(bytes, at, end);
      if (!chunk) return false;
      at = chunk->next;
      if (chunk->fourcc != "ANMF") continue;
      if (chunk->size < 16 || static_cast<int>(frames_.size()) >= maxFrames) return false;
      const qsizetype p = chunk->payload;
      WebpAnimFrame frame;
      frame.area = QRect(static_cast<int>(WebpLE(bytes, p, 3)) * 2, static_cast<int>(WebpLE(bytes, p + 3, 3)) * 2,
                         static_cast<int>(WebpLE(bytes, p + 6, 3)) + 1, static_cast<int>(WebpLE(bytes, p + 9, 3)) + 1);
      frame.delayMs = static_cast<int>(WebpLE(bytes, p + 12, 3));
      const unsigned flags = static_cast<unsigned char>(bytes[p + 15]);
      frame.over = (flags & 0x02) == 0;
      frame.dispose = (flags & 0x01) != 0;
      if (!canvas.contains(frame.area)) return false;
      frame.from = p + 16;
      frame.end = p + chunk->size;
      if (StillOfFrame(bytes, frame.from, frame.end, frame.area.size()).isEmpty()) return false;
      frames_.push_back(std::move(frame));
    }
    return !frames_.empty();
  }

  QSize CanvasSize() const override { return size_; }
  int FrameCount() const override { return static_cast<int>(frames_.size()); }

  bool Read(QImage* shown, int* delayMs) override {
    if (next_ >= frames_.size()) return false;
    // Made at the first frame: the caller judges the canvas's size first.
    if (!SOUI::MakeCanvasOwn(&canvas_, size_)) return false;
    if (next_ > 0 && frames_[next_ - 1].dispose) SOUI::ClearOnCanvas(&canvas_, frames_[next_ - 1].area);
    const WebpAnimFrame& frame = frames_[next_];
    QImage picture;
    if (!picture.loadFromData(StillOfFrame(bytes_, frame.from, frame.end, frame.area.size()), "WEBP") || picture.size() != frame.area.size()) return false;
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) return false;
    SOUI::DrawOnCanvas(&canvas_, picture, frame.area.topLeft(), frame.over);
    *shown = canvas_;
    *delayMs = frame.delayMs;
    ++next_;
    return true;
  }

 private:
  QByteArray bytes_;
  QSize size_;
  std::vector<WebpAnimFrame> frames_;
  QImage canvas_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<SOUI::ComposedFrames> OpenWebpFrames(const QByteArray& bytes, int maxFrames) {
  auto reader = std::make_unique<WebpCanvasReader>();
  if (!reader->Open(bytes, maxFrames)) return nullptr;
  return reader;
}

}  // namespace LM
