/*
 * Builds the first frame of an animated extended WebP on its full canvas. FirstWebpFrameOnCanvas
 * reads the VP8X chunk for the animation flag and canvas size, then walks the top-level chunks to
 * the first ANMF. From that chunk it takes the frame offset, frame size and image chunks (ALPH and
 * VP8 or VP8L), and rewraps those chunks as a standalone still RIFF in memory. FreeImage decodes
 * that still, the result is converted to 32 bits, and it is copied into a zeroed canvas at the
 * frame's offset. Every failure returns null after freeing what was allocated.
 */
#include "render/decode_helper/webp_first_frame.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/riff_chunks.h"

namespace LM {
namespace {

// The low `count` bytes (3 or 4) of `value`, appended little-endian.
void PutHelperWebpLE(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t count) {
  // PutLe32 writes all four bytes and only the first count are kept, so a count of 3 keeps the low
  // 24 bits.
  std::uint8_t bytes[4];
  PutLe32(bytes, value);
  out.insert(out.end(), bytes, bytes + count);
}

// The chunk whole, header and padding, appended to `out`.
bool AppendWebpChunk(HeaderBytes& in, const RiffChunkHead& chunk, std::vector<std::uint8_t>& out) {
  // chunk.size counts only the payload; the chunk head is added to get the bytes copied.
  const auto count = static_cast<std::size_t>(kRiffChunkHeadBytes + chunk.size);
  base::ByteReader bytes = in.At(chunk.at, count);
  const std::size_t start = out.size();
  out.resize(start + count);
  if (!bytes.Read(out.data() + start, count)) return false;
  // An odd payload gets a zero pad byte, so the next chunk starts on an even offset.
  if (chunk.size & 1) out.push_back(0);
  return true;
}

struct WebpFirstFramePlace {
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  std::optional<RiffChunkHead> alpha;
  std::optional<RiffChunkHead> image;
};

}  // namespace

FIBITMAP* FirstWebpFrameOnCanvas(HeaderBytes& in) {
  const std::optional<RiffForm> riff = ReadRiffForm(in, "WEBP");
  // declaredSize counts from byte 8; it must cover the "WEBP" tag and still fit in the file.
  if (!riff || riff->declaredSize < 4 || riff->declaredSize > in.Size() - 8) return nullptr;
  const std::uint64_t end = 8 + std::uint64_t{riff->declaredSize};
  RiffChunkWalk walk(in, kRiffHeadBytes, end);
  const std::optional<RiffChunkHead> header = walk.Next();
  // VP8X must be the first chunk, with a payload of at least 10 bytes.
  if (!header || !header->PayloadWithin(end) || !header->Is("VP8X") || header->size < 10) return nullptr;
  base::ByteReader fields = in.At(header->PayloadAt(), 10);
  if (fields.size() < 10) return nullptr;
  const std::uint8_t flags = fields.current()[0];
  // Canvas sizes are stored minus one in 24 bits: bytes FF 01 00 give 511 + 1 = 512.
  const std::uint32_t canvasWidth = Le24(fields.current() + 4) + 1;
  const std::uint32_t canvasHeight = Le24(fields.current() + 7) + 1;
  // Without the 0x02 animation flag the file is a still, and null is returned.
  if ((flags & 0x02) == 0) return nullptr;

  WebpFirstFramePlace frame;
  // The walk ends at the first ANMF that yields an image chunk.
  while (walk.Position() < end && !frame.image) {
    const std::optional<RiffChunkHead> chunk = walk.Next();
    if (!chunk || !chunk->PayloadWithin(end)) return nullptr;
    if (!chunk->Is("ANMF")) continue;
    if (chunk->size < 16) return nullptr;
    base::ByteReader place = in.At(chunk->PayloadAt(), 16);
    if (place.size() < 16) return nullptr;
    // Offsets are stored halved, so a stored 5 means 10 pixels.
    frame.left = Le24(place.current()) * 2;
    frame.top = Le24(place.current() + 3) * 2;
    frame.width = Le24(place.current() + 6) + 1;
    frame.height = Le24(place.current() + 9) + 1;
    const std::uint64_t frameEnd = chunk->PayloadAt() + chunk->size;
    // The frame's sub-chunks start after its first 16 payload bytes.
    RiffChunkWalk parts(in, chunk->PayloadAt() + 16, frameEnd);
    while (parts.Position() < frameEnd) {
      const std::optional<RiffChunkHead> piece = parts.Next();
      if (!piece || !piece->PayloadWithin(frameEnd)) return nullptr;
      // An ALPH chunk is kept only when it comes before the image chunk; a later ALPH replaces an
      // earlier one.
      if (piece->Is("ALPH")) frame.alpha = piece;
      if (piece->Is("VP8 ") || piece->Is("VP8L")) {
        frame.image = piece;
        break;
      }
    }
    // An ANMF with no image chunk fails the whole call rather than moving on to the next frame.
    if (!frame.image) return nullptr;
  }
  if (!frame.image) return nullptr;
  // The frame lies inside the canvas, as the viewer's reader requires.
  if (std::uint64_t{frame.left} + frame.width > canvasWidth || std::uint64_t{frame.top} + frame.height > canvasHeight) {
    return nullptr;
  }

  std::vector<std::uint8_t> content = {'W', 'E', 'B', 'P'};
  // VP8L carries its own alpha, so ALPH is rewrapped only with a VP8 image.
  if (frame.alpha && frame.image->Is("VP8 ")) {
    // A lossy picture takes its alpha plane from a chunk of its own, which
    // only the extended layout carries.
    content.insert(content.end(), {'V', 'P', '8', 'X'});
    // A 10-byte VP8X payload whose flags word 0x10 declares alpha, followed by the frame size
    // minus one.
    PutHelperWebpLE(content, 10, 4);
    PutHelperWebpLE(content, 0x10, 4);
    PutHelperWebpLE(content, frame.width - 1, 3);
    PutHelperWebpLE(content, frame.height - 1, 3);
    if (!AppendWebpChunk(in, *frame.alpha, content)) return nullptr;
  }
  if (!AppendWebpChunk(in, *frame.image, content)) return nullptr;
  std::vector<std::uint8_t> still = {'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after the size field: the "WEBP" tag and the chunks.
  PutHelperWebpLE(still, static_cast<std::uint32_t>(content.size()), 4);
  still.insert(still.end(), content.begin(), content.end());

  // still outlives the memory stream, which is closed before the function returns.
  FIMEMORY* memory = FreeImage_OpenMemory(still.data(), static_cast<DWORD>(still.size()));
  if (!memory) return nullptr;
  FIBITMAP* decoded = FreeImage_LoadFromMemory(FIF_WEBP, memory, 0);
  FreeImage_CloseMemory(memory);
  if (!decoded) return nullptr;
  FIBITMAP* picture = FreeImage_ConvertTo32Bits(decoded);
  FreeImage_Unload(decoded);
  if (!picture) return nullptr;
  FIBITMAP* canvas = nullptr;
  // If the decoded size differs from the frame's declared size, canvas stays null and null is
  // returned.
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
      // The frame lands frame.left × 4 bytes into the row; for example, a left of 10 starts at
      // byte 40.
      std::memcpy(to + std::size_t{frame.left} * 4, from, std::size_t{frame.width} * 4);
    }
  }
  FreeImage_Unload(picture);
  return canvas;
}

}  // namespace LM
