/*
 * Lifts the ICCP, EXIF and XMP payloads out of an original WebP and rebuilds a written WebP around
 * them in a VP8X container. WebpChunksOf returns views into the file's bytes, valid only while
 * that string lives. WebpChunksToKeep copies payloads into owned strings, so the EXIF orientation
 * can be patched. WithWebpChunks reads the canvas from the written bitstream and reassembles the
 * chunks in container order.
 */
#include "render/turns/webp_chunk_carry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/exif_orientation_tag.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/riff_chunks.h"

namespace LM {

namespace {

// One flags byte, three reserved bytes, then width minus one and height minus one in three bytes
// each.
constexpr std::size_t kVp8xPayloadBytes = 10;
// Bits of the extended header's flags byte.
constexpr std::uint8_t kIccpFlag = 0x20, kAlphaFlag = 0x10, kExifFlag = 0x08, kXmpFlag = 0x04;

// The low `count` bytes (3 or 4) of `v`, appended little-endian.
void PutRiffLe(std::string& out, std::uint32_t v, std::size_t count) {
  // PutLe32 fills all four bytes least significant first, so appending only `count` of them keeps
  // the low ones: 0x0002A7 with count 3 gives A7 02 00.
  char bytes[4];
  PutLe32(bytes, v);
  out.append(bytes, count);
}

struct WebpChunk {
  std::string_view type, payload;
};

// Every chunk of a WebP file, each whole inside the RIFF's stated size.
std::optional<std::vector<WebpChunk>> WebpChunksOf(std::string_view file) {
  MemoryHeaderBytes in(file.data(), file.size());
  const std::optional<RiffForm> riff = ReadRiffForm(in, "WEBP");
  if (!riff) return std::nullopt;
  std::vector<WebpChunk> chunks;
  RiffChunkWalk walk(in, kRiffHeadBytes, riff->end);
  // One chunk whose payload runs past the form's end rejects the whole file rather than keeping
  // the chunks before it.
  while (const std::optional<RiffChunkHead> chunk = walk.Next()) {
    if (!chunk->PayloadWithin(riff->end)) return std::nullopt;
    chunks.push_back({file.substr(chunk->at, 4), file.substr(chunk->PayloadAt(), chunk->size)});
  }
  return chunks;
}

// The size field holds the payload's own length; an odd payload gets one zero pad byte that the
// size does not count.
void PutRiffChunk(std::string& out, std::string_view type, std::string_view payload) {
  out.append(type);
  PutRiffLe(out, static_cast<std::uint32_t>(payload.size()), 4);
  out.append(payload);
  if (payload.size() & 1) out += '\0';
}

// The canvas and alpha of a still picture's bitstream, as its extended
// header must state them.
struct RiffCanvas {
  std::uint32_t width = 0, height = 0;
  bool alpha = false;
};

// Returns at the first VP8L or VP8 chunk, so an ALPH after it is not seen. A VP8X seen first fixes
// the size. Otherwise VP8L gives 14-bit width and height minus one after its 0x2F byte, alpha at
// bit 28, and a VP8 key frame gives them after its start code. With no bitstream there is no
// canvas.
std::optional<RiffCanvas> RiffCanvasOf(const std::vector<WebpChunk>& chunks) {
  RiffCanvas canvas;
  bool sized = false;
  for (const WebpChunk& c : chunks) {
    if (c.type == "VP8X" && c.payload.size() >= kVp8xPayloadBytes) {
      canvas.width = Le24(c.payload.data() + 4) + 1;
      canvas.height = Le24(c.payload.data() + 7) + 1;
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
        canvas.width = Le16(c.payload.data() + 6) & 0x3FFF;
        canvas.height = Le16(c.payload.data() + 8) & 0x3FFF;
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
    // Only the first chunk of each kind is kept; later ones are dropped.
    if (c.type == "ICCP" && kept.iccp.empty()) kept.iccp = c.payload;
    if (c.type == "XMP " && kept.xmp.empty()) kept.xmp = c.payload;
    if (c.type != "EXIF" || !kept.exif.empty()) continue;
    kept.exif = c.payload;
    // Patched on the owned copy, never in `original`; an orientation already upright is left as
    // is, and one that cannot be set fails the whole call.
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
  // A profile from the written file is used only when the original had none.
  WebpKeptChunks put = kept;
  for (const WebpChunk& c : *chunks) {
    if (c.type == "ICCP" && put.iccp.empty()) put.iccp = c.payload;
  }
  std::string vp8x;
  const auto flags = static_cast<std::uint8_t>((put.iccp.empty() ? 0 : kIccpFlag) | (canvas->alpha ? kAlphaFlag : 0) |
                                               (put.exif.empty() ? 0 : kExifFlag) | (put.xmp.empty() ? 0 : kXmpFlag));
  vp8x += static_cast<char>(flags);
  vp8x.append(3, '\0');
  PutRiffLe(vp8x, canvas->width - 1, 3);
  PutRiffLe(vp8x, canvas->height - 1, 3);

  // The order the container asks for: header, profile, the picture's own
  // chunks, then the metadata.
  std::string body = "WEBP";
  PutRiffChunk(body, "VP8X", vp8x);
  if (!put.iccp.empty()) PutRiffChunk(body, "ICCP", put.iccp);
  // Every other chunk of the written file, bitstream and ALPH included, keeps its order.
  for (const WebpChunk& c : *chunks) {
    if (c.type == "VP8X" || c.type == "ICCP" || c.type == "EXIF" || c.type == "XMP ") continue;
    PutRiffChunk(body, c.type, c.payload);
  }
  if (!put.exif.empty()) PutRiffChunk(body, "EXIF", put.exif);
  if (!put.xmp.empty()) PutRiffChunk(body, "XMP ", put.xmp);
  // Keeps the body's length within the 32-bit RIFF size field.
  if (body.size() > 0xFFFFFFF0u) return std::nullopt;
  std::string out = "RIFF";
  PutRiffLe(out, static_cast<std::uint32_t>(body.size()), 4);
  return out + body;
}

}  // namespace LM
