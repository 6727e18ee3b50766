/*
 * Builds APNG byte streams for tests by encoding each frame with QImage's PNG writer and reusing
 * the chunks it produces. ChunksOf splits a PNG into chunks. AnimationChunks reorders them as
 * IHDR, acTL, the ancillary chunks, then fcTL with IDAT or fdAT per frame, then IEND. Serialize
 * writes the signature and, for each chunk, its length, type, data and CRC. A chunk's badCrc flag
 * lets a test write a corrupt CRC.
 */
#pragma once
// Writes animated PNGs for tests: every frame's data comes from the PNG
// QImage writes for it, so the pixels are known exactly.

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace SOUI::apng_writer {

struct RawChunk {
  std::string type;
  QByteArray data;
  bool badCrc = false;
};

// Big-endian, as PNG requires: 0x01020304 becomes the bytes 01 02 03 04.
inline QByteArray U32(std::uint32_t v) {
  QByteArray out;
  for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>(v >> shift));
  return out;
}

inline QByteArray U16(std::uint16_t v) {
  QByteArray out;
  out.append(static_cast<char>(v >> 8));
  out.append(static_cast<char>(v));
  return out;
}

// The caller must ensure that four bytes exist at pos.
inline std::uint32_t ReadU32(const QByteArray& bytes, qsizetype pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + pos);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::vector<RawChunk> ChunksOf(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  std::vector<RawChunk> chunks;
  // This skips the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC, hence the step of 12 + length; the CRC is not checked.
  for (qsizetype pos = 8; pos + 12 <= png.size();) {
    const std::uint32_t length = ReadU32(png, pos);
    chunks.push_back({png.mid(pos + 4, 4).toStdString(), png.mid(pos + 8, length)});
    pos += 12 + length;
  }
  return chunks;
}

inline QByteArray Serialize(const std::vector<RawChunk>& chunks) {
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  for (const RawChunk& chunk : chunks) {
    QByteArray typed = QByteArray::fromStdString(chunk.type) + chunk.data;
    // The CRC covers the type and the data but not the length, seeded with 0 as zlib's crc32
    // expects.
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size())));
    // A bad CRC is written as the bitwise complement, which never equals the true value.
    out += U32(static_cast<std::uint32_t>(chunk.data.size())) + typed + U32(chunk.badCrc ? ~crc : crc);
  }
  return out;
}

// Dispose and blend codes as APNG defines them for fcTL.
enum : std::uint8_t { kNone = 0, kBackground = 1, kPrevious = 2 };
enum : std::uint8_t { kSource = 0, kOver = 1 };

struct TestFrame {
  // The default delay is 1/10 second.
  TestFrame(QImage image, QPoint offset = {}, std::uint8_t dispose = kNone,
            std::uint8_t blend = kSource, std::uint16_t delayNum = 1, std::uint16_t delayDen = 10)
      : image(std::move(image)), offset(offset), dispose(dispose), blend(blend),
        delayNum(delayNum), delayDen(delayDen) {}
  QImage image;
  QPoint offset;
  std::uint8_t dispose;
  std::uint8_t blend;
  std::uint16_t delayNum;
  std::uint16_t delayDen;
};

inline QByteArray FrameControlBytes(std::uint32_t sequence, const TestFrame& frame) {
  // This is the 26-byte fcTL body: sequence, width, height, x and y offset, delay numerator and
  // denominator, dispose, blend.
  return U32(sequence) + U32(frame.image.width()) + U32(frame.image.height()) +
         U32(frame.offset.x()) + U32(frame.offset.y()) + U16(frame.delayNum) + U16(frame.delayDen) +
         QByteArray(1, static_cast<char>(frame.dispose)) + QByteArray(1, static_cast<char>(frame.blend));
}

// The chunks of an animation on a canvas of `canvas`: the default picture is
// the first frame, or, when `still` is given, a picture outside the animation.
inline std::vector<RawChunk> AnimationChunks(QSize canvas, const std::vector<TestFrame>& frames,
                                      const QImage& still = QImage()) {
  // Without a still, frames must not be empty, because frames[0] supplies the default image and
  // becomes animation frame 0.
  const bool stillIsFrame = still.isNull();
  std::vector<RawChunk> chunks;
  std::vector<RawChunk> first = ChunksOf(stillIsFrame ? frames[0].image : still);
  RawChunk header = first[0];
  // The canvas replaces IHDR's width and height; bit depth, colour type and the rest come from the
  // first image (bytes 8 onward).
  header.data = U32(canvas.width()) + U32(canvas.height()) + header.data.mid(8);
  chunks.push_back(header);
  // acTL holds the frame count and 0 plays, which means looping without end.
  chunks.push_back({"acTL", U32(static_cast<std::uint32_t>(frames.size())) + U32(0)});
  for (const RawChunk& chunk : first)
    if (chunk.type != "IHDR" && chunk.type != "IDAT" && chunk.type != "IEND") chunks.push_back(chunk);
  std::uint32_t sequence = 0;
  // An fcTL placed before the IDAT makes the default image frame 0.
  if (stillIsFrame) chunks.push_back({"fcTL", FrameControlBytes(sequence++, frames[0])});
  for (const RawChunk& chunk : first)
    if (chunk.type == "IDAT") chunks.push_back(chunk);
  for (std::size_t i = stillIsFrame ? 1 : 0; i < frames.size(); ++i) {
    chunks.push_back({"fcTL", FrameControlBytes(sequence++, frames[i])});
    for (const RawChunk& chunk : ChunksOf(frames[i].image))
      if (chunk.type == "IDAT") chunks.push_back({"fdAT", U32(sequence++) + chunk.data});
  }
  chunks.push_back({"IEND", {}});
  return chunks;
}

// The animation's file: its chunks written in order.
inline QByteArray EncodeApng(QSize canvas, const std::vector<TestFrame>& frames) {
  // No still is passed, so the first frame is the default image and frames must not be empty.
  return Serialize(AnimationChunks(canvas, frames));
}

}  // namespace SOUI::apng_writer
