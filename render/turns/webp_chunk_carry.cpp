#include "render/turns/webp_chunk_carry.h"

#include "platform/picture_file/byte_order.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/picture_header/exif_orientation_tag.h"

namespace LM {

namespace {

constexpr std::size_t kRiffHeadBytes = 12;
constexpr std::size_t kChunkHeadBytes = 8;
constexpr std::size_t kVp8xPayloadBytes = 10;
// Bits of the extended header's flags byte.
constexpr std::uint8_t kIccpFlag = 0x20, kAlphaFlag = 0x10, kExifFlag = 0x08, kXmpFlag = 0x04;

std::uint32_t RiffLe24(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | std::uint32_t{static_cast<std::uint8_t>(s[at + 1])} << 8 |
         std::uint32_t{static_cast<std::uint8_t>(s[at + 2])} << 16;
}
void PutRiffLe24(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 24; shift += 8) out += static_cast<char>(v >> shift & 0xFF);
}
void PutRiffLe32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(v >> shift & 0xFF);
}

struct WebpChunk {
  std::string_view type, payload;
};

// Every chunk of a WebP file, each whole inside the RIFF's stated size.
std::optional<std::vector<WebpChunk>> WebpChunksOf(std::string_view file) {
  if (file.size() < kRiffHeadBytes || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WEBP") {
    return std::nullopt;
  }
  const std::size_t end = std::min<std::size_t>(file.size(), std::size_t{Le32(file.data() + 4)} + 8);
  std::vector<WebpChunk> chunks;
  std::size_t at = kRiffHeadBytes;
  while (at + kChunkHeadBytes <= end) {
    const std::size_t size = Le32(file.data() + at + 4);
    if (size > end - at - kChunkHeadBytes) return std::nullopt;
    chunks.push_back({file.substr(at, 4), file.substr(at + kChunkHeadBytes, size)});
    at += kChunkHeadBytes + size + (size & 1);
  }
  return chunks;
}

void PutRiffChunk(std::string& out, std::string_view type, std::string_view payload) {
  out.append(type);
  PutRiffLe32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  if (payload.size() & 1) out += '\0';
}

// The canvas and alpha of a still picture's bitstream, as its extended
// header must state them.
struct RiffCanvas {
  std::uint32_t width = 0, height = 0;
  bool alpha = false;
};

std::optional<RiffCanvas> RiffCanvasOf(const std::vector<WebpChunk>& chunks) {
  RiffCanvas canvas;
  bool sized = false;
  for (const WebpChunk& c : chunks) {
    if (c.type == "VP8X" && c.payload.size() >= kVp8xPayloadBytes) {
      canvas.width = RiffLe24(c.payload, 4) + 1;
      canvas.height = RiffLe24(c.payload, 7) + 1;
      canvas.alpha = (static_cast<std::uint8_t>(c.payload[0]) & kAlphaFlag) != 0;
      sized = true;
    } else if (c.type == "ALPH") {
      canvas.alpha = true;
    } else if (c.type == "VP8L" && c.payload.size() >= 5 && static_cast<std::uint8_t>(c.payload[0]) == 0x2F) {
      const std::uint32_t bits = Le32(c.payload.data() + 1);
      if (!sized) canvas.width = (bits & 0x3FFF) + 1, canvas.height = (bits >> 14 & 0x3FFF) + 1;
      canvas.alpha = canvas.alpha || (bits >> 28 & 1) != 0;
      return canvas;
    } else if (c.type == "VP8 " && c.payload.size() >= 10 && c.payload.substr(3, 3) == "\x9D\x01\x2A") {
      if (!sized) {
        canvas.width = (static_cast<std::uint8_t>(c.payload[6]) | static_cast<std::uint8_t>(c.payload[7]) << 8) & 0x3FFF;
        canvas.height = (static_cast<std::uint8_t>(c.payload[8]) | static_cast<std::uint8_t>(c.payload[9]) << 8) & 0x3FFF;
      }
      return canvas;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<WebpKeptChunks> WebpChunksToKeep(std::string_view original) {
  const auto chunks = WebpChunksOf(original);
  if (!chunks) return std::nullopt;
  WebpKeptChunks kept;
  for (const WebpChunk& c : *chunks) {
    if (c.type == "ICCP" && kept.iccp.empty()) kept.iccp = c.payload;
    if (c.type == "XMP " && kept.xmp.empty()) kept.xmp = c.payload;
    if (c.type != "EXIF" || !kept.exif.empty()) continue;
    kept.exif = c.payload;
    auto* block = reinterpret_cast<std::uint8_t*>(kept.exif.data());
    if (ReadExifBlockOrientation(block, kept.exif.size()) != kOrientationUpright &&
        !PatchExifBlockOrientation(block, kept.exif.size(), kOrientationUpright)) {
      return std::nullopt;
    }
  }
  return kept;
}

std::optional<std::string> WithWebpChunks(std::string_view written, const WebpKeptChunks& kept) {
  const auto chunks = WebpChunksOf(written);
  if (!chunks) return std::nullopt;
  const auto canvas = RiffCanvasOf(*chunks);
  if (!canvas || canvas->width == 0 || canvas->height == 0) return std::nullopt;
  WebpKeptChunks put = kept;
  for (const WebpChunk& c : *chunks) {
    if (c.type == "ICCP" && put.iccp.empty()) put.iccp = c.payload;
  }
  std::string vp8x;
  const auto flags = static_cast<std::uint8_t>((put.iccp.empty() ? 0 : kIccpFlag) | (canvas->alpha ? kAlphaFlag : 0) |
                                               (put.exif.empty() ? 0 : kExifFlag) | (put.xmp.empty() ? 0 : kXmpFlag));
  vp8x += static_cast<char>(flags);
  vp8x.append(3, '\0');
  PutRiffLe24(vp8x, canvas->width - 1);
  PutRiffLe24(vp8x, canvas->height - 1);

  // The order the container asks for: header, profile, the picture's own
  // chunks, then the metadata.
  std::string body = "WEBP";
  PutRiffChunk(body, "VP8X", vp8x);
  if (!put.iccp.empty()) PutRiffChunk(body, "ICCP", put.iccp);
  for (const WebpChunk& c : *chunks) {
    if (c.type == "VP8X" || c.type == "ICCP" || c.type == "EXIF" || c.type == "XMP ") continue;
    PutRiffChunk(body, c.type, c.payload);
  }
  if (!put.exif.empty()) PutRiffChunk(body, "EXIF", put.exif);
  if (!put.xmp.empty()) PutRiffChunk(body, "XMP ", put.xmp);
  if (body.size() > 0xFFFFFFF0u) return std::nullopt;
  std::string out = "RIFF";
  PutRiffLe32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

}  // namespace LM
