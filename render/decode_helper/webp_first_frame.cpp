#include "render/decode_helper/webp_first_frame.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace LM {
namespace {

struct HelperWebpChunk {
  char fourcc[4] = {};
  std::uint64_t payload = 0;
  std::uint64_t size = 0;
  std::uint64_t next = 0;
};

// The chunk at `at` when the whole of it lies before `end`.
std::optional<HelperWebpChunk> HelperChunkAt(HeaderBytes& in, std::uint64_t at, std::uint64_t end) {
  if (at > end || end - at < 8) return std::nullopt;
  base::ByteReader head = in.At(at, 8);
  HelperWebpChunk chunk;
  if (!head.Read(chunk.fourcc, 4)) return std::nullopt;
  chunk.size = head.U32LE();
  if (!head.ok()) return std::nullopt;
  chunk.payload = at + 8;
  if (chunk.size > end - chunk.payload) return std::nullopt;
  chunk.next = chunk.payload + chunk.size + (chunk.size & 1);
  return chunk;
}

bool IsWebpChunk(const HelperWebpChunk& chunk, const char* fourcc) { return std::memcmp(chunk.fourcc, fourcc, 4) == 0; }

void PutHelperWebpLE(std::vector<std::uint8_t>& out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t TakeHelperWebpLE(base::ByteReader& in, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= std::uint32_t{in.U8()} << (8 * i);
  return value;
}

// The chunk whole, header and padding, appended to `out`.
bool AppendWebpChunk(HeaderBytes& in, const HelperWebpChunk& chunk, std::vector<std::uint8_t>& out) {
  const std::size_t count = static_cast<std::size_t>(8 + chunk.size);
  base::ByteReader bytes = in.At(chunk.payload - 8, count);
  const std::size_t start = out.size();
  out.resize(start + count);
  if (!bytes.Read(out.data() + start, count)) return false;
  if (chunk.size & 1) out.push_back(0);
  return true;
}

struct WebpFirstFramePlace {
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  std::optional<HelperWebpChunk> alpha;
  std::optional<HelperWebpChunk> image;
};

}  // namespace

FIBITMAP* FirstWebpFrameOnCanvas(HeaderBytes& in) {
  base::ByteReader head = in.At(0, 12);
  char riff[4] = {}, webp[4] = {};
  if (!head.Read(riff, 4)) return nullptr;
  const std::uint64_t riffSize = head.U32LE();
  if (!head.Read(webp, 4) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(webp, "WEBP", 4) != 0) return nullptr;
  if (riffSize < 4 || riffSize > in.Size() - 8) return nullptr;
  const std::uint64_t end = 8 + riffSize;
  const std::optional<HelperWebpChunk> header = HelperChunkAt(in, 12, end);
  if (!header || !IsWebpChunk(*header, "VP8X") || header->size < 10) return nullptr;
  base::ByteReader fields = in.At(header->payload, 10);
  const std::uint8_t flags = fields.U8();
  fields.Skip(3);
  const std::uint32_t canvasWidth = TakeHelperWebpLE(fields, 3) + 1;
  const std::uint32_t canvasHeight = TakeHelperWebpLE(fields, 3) + 1;
  if (!fields.ok() || (flags & 0x02) == 0) return nullptr;

  WebpFirstFramePlace frame;
  for (std::uint64_t at = header->next; at < end && !frame.image;) {
    const std::optional<HelperWebpChunk> chunk = HelperChunkAt(in, at, end);
    if (!chunk) return nullptr;
    at = chunk->next;
    if (!IsWebpChunk(*chunk, "ANMF")) continue;
    if (chunk->size < 16) return nullptr;
    base::ByteReader place = in.At(chunk->payload, 16);
    frame.left = TakeHelperWebpLE(place, 3) * 2;
    frame.top = TakeHelperWebpLE(place, 3) * 2;
    frame.width = TakeHelperWebpLE(place, 3) + 1;
    frame.height = TakeHelperWebpLE(place, 3) + 1;
    if (!place.ok()) return nullptr;
    const std::uint64_t frameEnd = chunk->payload + chunk->size;
    for (std::uint64_t part = chunk->payload + 16; part < frameEnd;) {
      const std::optional<HelperWebpChunk> piece = HelperChunkAt(in, part, frameEnd);
      if (!piece) return nullptr;
      part = piece->next;
      if (IsWebpChunk(*piece, "ALPH")) frame.alpha = piece;
      if (IsWebpChunk(*piece, "VP8 ") || IsWebpChunk(*piece, "VP8L")) {
        frame.image = piece;
        break;
      }
    }
    if (!frame.image) return nullptr;
  }
  if (!frame.image) return nullptr;
  // The frame lies inside the canvas, as the viewer's reader requires.
  if (std::uint64_t{frame.left} + frame.width > canvasWidth || std::uint64_t{frame.top} + frame.height > canvasHeight) {
    return nullptr;
  }

  std::vector<std::uint8_t> content = {'W', 'E', 'B', 'P'};
  if (frame.alpha && IsWebpChunk(*frame.image, "VP8 ")) {
    // A lossy picture takes its alpha plane from a chunk of its own, which
    // only the extended layout carries.
    content.insert(content.end(), {'V', 'P', '8', 'X'});
    PutHelperWebpLE(content, 10, 4);
    PutHelperWebpLE(content, 0x10, 4);
    PutHelperWebpLE(content, frame.width - 1, 3);
    PutHelperWebpLE(content, frame.height - 1, 3);
    if (!AppendWebpChunk(in, *frame.alpha, content)) return nullptr;
  }
  if (!AppendWebpChunk(in, *frame.image, content)) return nullptr;
  std::vector<std::uint8_t> still = {'R', 'I', 'F', 'F'};
  PutHelperWebpLE(still, static_cast<std::uint32_t>(content.size()), 4);
  still.insert(still.end(), content.begin(), content.end());

  FIMEMORY* memory = FreeImage_OpenMemory(still.data(), static_cast<DWORD>(still.size()));
  if (!memory) return nullptr;
  FIBITMAP* decoded = FreeImage_LoadFromMemory(FIF_WEBP, memory, 0);
  FreeImage_CloseMemory(memory);
  if (!decoded) return nullptr;
  FIBITMAP* picture = FreeImage_ConvertTo32Bits(decoded);
  FreeImage_Unload(decoded);
  if (!picture) return nullptr;
  FIBITMAP* canvas = nullptr;
  if (FreeImage_GetWidth(picture) == frame.width && FreeImage_GetHeight(picture) == frame.height) {
    canvas = FreeImage_Allocate(static_cast<int>(canvasWidth), static_cast<int>(canvasHeight), 32);
  }
  if (canvas) {
    // Transparent where the frame does not reach: FreeImage's new pictures
    // are all zero.
    const unsigned rows = frame.height;
    for (unsigned y = 0; y < rows; ++y) {
      // FreeImage keeps rows bottom first.
      const BYTE* from = FreeImage_GetScanLine(picture, static_cast<int>(rows - 1 - y));
      BYTE* to = FreeImage_GetScanLine(canvas, static_cast<int>(canvasHeight - 1 - (frame.top + y)));
      std::memcpy(to + std::size_t{frame.left} * 4, from, std::size_t{frame.width} * 4);
    }
  }
  FreeImage_Unload(picture);
  return canvas;
}

}  // namespace LM
