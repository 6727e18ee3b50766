#pragma once
// An animated WebP writer for the render tests that places every frame
// where it is told, with its own blending and disposal: the container is
// written by hand around frames Qt's writer encodes one by one.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace lumo::test {

struct WebpFrame {
  int left = 0;  // even: the container stores offsets in steps of two
  int top = 0;
  int width = 1;
  int height = 1;
  QRgb colour = 0xFFFFFFFF;  // straight alpha
  int delayMs = 100;
  bool blend = true;     // drawn over the canvas; false: replaces its rectangle
  bool dispose = false;  // its rectangle cleared before the next frame
};

namespace webp_detail {

inline void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string Chunk(const char* fourcc, const std::string& payload) {
  std::string out(fourcc, 4);
  PutLE(out, static_cast<std::uint32_t>(payload.size()), 4);
  out += payload;
  if (payload.size() % 2 != 0) out += '\0';
  return out;
}

// The image chunks (VP8L) of a solid picture as Qt's writer encodes it
// without loss; empty when the writer is missing.
inline std::string SolidBitstream(int width, int height, QRgb colour) {
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(QColor::fromRgba(colour));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "webp");
  writer.setQuality(100);
  if (!writer.write(picture)) return {};
  const std::string file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::string out;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::string fourcc = file.substr(at, 4);
    const std::uint32_t size = static_cast<std::uint8_t>(file[at + 4]) |
                               static_cast<std::uint8_t>(file[at + 5]) << 8 |
                               static_cast<std::uint8_t>(file[at + 6]) << 16 |
                               static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[at + 7])) << 24;
    const std::size_t whole = 8 + size + size % 2;
    if (fourcc == "ALPH" || fourcc == "VP8 " || fourcc == "VP8L") out += file.substr(at, whole);
    at += whole;
  }
  return out;
}

}  // namespace webp_detail

// An animated WebP of the given canvas, `trailer` written after its RIFF
// chunk; empty when Qt cannot write WebP.
inline std::string EncodeAnimatedWebp(int width, int height, const std::vector<WebpFrame>& frames,
                                      const std::string& trailer = {}) {
  using namespace webp_detail;
  std::map<std::tuple<int, int, QRgb>, std::string> bitstreams;
  bool alpha = false;
  std::string body;
  for (const WebpFrame& frame : frames) {
    std::string& bits = bitstreams[{frame.width, frame.height, frame.colour}];
    if (bits.empty()) bits = SolidBitstream(frame.width, frame.height, frame.colour);
    if (bits.empty()) return {};
    alpha = alpha || qAlpha(frame.colour) != 255;
    std::string header;
    PutLE(header, static_cast<std::uint32_t>(frame.left / 2), 3);
    PutLE(header, static_cast<std::uint32_t>(frame.top / 2), 3);
    PutLE(header, static_cast<std::uint32_t>(frame.width - 1), 3);
    PutLE(header, static_cast<std::uint32_t>(frame.height - 1), 3);
    PutLE(header, static_cast<std::uint32_t>(frame.delayMs), 3);
    header += static_cast<char>((frame.blend ? 0 : 2) | (frame.dispose ? 1 : 0));
    body += Chunk("ANMF", header + bits);
  }
  std::string canvas;
  canvas += static_cast<char>(0x02 | (alpha ? 0x10 : 0));  // animation, alpha
  canvas += std::string(3, '\0');
  PutLE(canvas, static_cast<std::uint32_t>(width - 1), 3);
  PutLE(canvas, static_cast<std::uint32_t>(height - 1), 3);
  std::string anim;
  PutLE(anim, 0xFF000000u, 4);  // background
  PutLE(anim, 0, 2);            // loop for ever
  const std::string content = "WEBP" + Chunk("VP8X", canvas) + Chunk("ANIM", anim) + body;
  std::string file = "RIFF";
  PutLE(file, static_cast<std::uint32_t>(content.size()), 4);
  return file + content + trailer;
}

}  // namespace lumo::test
