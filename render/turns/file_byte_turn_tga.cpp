// A Targa turned in its own form: its image type (grey stays grey, a
// colour map stays one, run lengths stay run lengths), depth, attribute
// bits, origin corner, identification field and colour map stay as they
// were. FreeImage writes a grey Targa it turns as a colour-mapped one.

#include <cstdint>
#include <cstring>

#include "platform/picture_header/byte_order.h"
#include "render/turns/file_byte_turn.h"
#include "render/turns/packed_turn.h"

namespace LM {

namespace {

constexpr std::size_t kTgaHeaderBytes = 18;
constexpr std::uint8_t kTgaRunBit = 0x80;
constexpr std::uint8_t kTgaRightToLeft = 0x10, kTgaTopToBottom = 0x20;
constexpr char kTgaSignature[] = "TRUEVISION-XFILE.";
constexpr std::size_t kTgaFooterBytes = 26;
// Fields of the extension area that point into the file.
constexpr std::size_t kTgaExtensionBytes = 495;
constexpr std::size_t kTgaColourTableAt = 482, kTgaStampAt = 486, kTgaScanTableAt = 490;

struct TgaLayout {
  std::uint32_t width = 0, height = 0;
  std::size_t pixelBytes = 0;  // 1 to 4
  std::size_t pixelsAt = 0;
  bool runs = false;
  bool rightToLeft = false, topToBottom = false;
};

std::optional<TgaLayout> ReadTgaLayout(std::string_view file) {
  if (file.size() < kTgaHeaderBytes) return std::nullopt;
  const auto type = static_cast<std::uint8_t>(file[2]);
  const auto mapType = static_cast<std::uint8_t>(file[1]);
  const unsigned depth = static_cast<std::uint8_t>(file[16]);
  const auto descriptor = static_cast<std::uint8_t>(file[17]);
  const unsigned kind = type & 7u;
  if ((type & ~8u) < 1 || (type & ~8u) > 3 || mapType > 1 || (kind == 1) != (mapType == 1)) return std::nullopt;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return std::nullopt;
  TgaLayout layout;
  layout.width = Le16(file.data() + 12);
  layout.height = Le16(file.data() + 14);
  if (layout.width == 0 || layout.height == 0) return std::nullopt;
  layout.pixelBytes = (depth + 7) / 8;
  const std::size_t mapBytes = mapType == 1 ? std::size_t{Le16(file.data() + 5)} * ((static_cast<std::uint8_t>(file[7]) + 7u) / 8) : 0;
  layout.pixelsAt = kTgaHeaderBytes + static_cast<std::uint8_t>(file[0]) + mapBytes;
  layout.runs = type >= 9;
  layout.rightToLeft = descriptor & kTgaRightToLeft;
  layout.topToBottom = descriptor & kTgaTopToBottom;
  if (layout.pixelsAt > file.size()) return std::nullopt;
  return layout;
}

// The stored pixels, run lengths undone; where they end in the file.
std::optional<std::vector<std::uint8_t>> TgaStoredPixels(std::string_view file, const TgaLayout& layout,
                                                         std::size_t* end) {
  const std::size_t wanted = std::size_t{layout.width} * layout.height * layout.pixelBytes;
  std::size_t at = layout.pixelsAt;
  if (!layout.runs) {
    if (file.size() - at < wanted) return std::nullopt;
    *end = at + wanted;
    return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at),
                                     file.begin() + static_cast<std::ptrdiff_t>(at + wanted));
  }
  // A packet of two bytes stands for 128 pixels at most.
  if (wanted / layout.pixelBytes / 128 > file.size() - at) return std::nullopt;
  std::vector<std::uint8_t> pixels;
  pixels.reserve(wanted);
  while (pixels.size() < wanted) {
    if (at >= file.size()) return std::nullopt;
    const auto packet = static_cast<std::uint8_t>(file[at++]);
    const std::size_t count = (packet & 0x7Fu) + 1;
    const std::size_t bytes = (packet & kTgaRunBit) ? layout.pixelBytes : count * layout.pixelBytes;
    if (file.size() - at < bytes || wanted - pixels.size() < count * layout.pixelBytes) return std::nullopt;
    for (std::size_t i = 0; i < ((packet & kTgaRunBit) ? count : 1); ++i) {
      pixels.insert(pixels.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    }
    at += bytes;
  }
  *end = at;
  return pixels;
}

// Rows and columns of whole-byte pixels put in the other order where the
// flags say so: stored order to top-left first, and back.
std::vector<std::uint8_t> TgaReordered(const std::vector<std::uint8_t>& in, std::uint32_t width,
                                       std::uint32_t height, std::size_t pixelBytes, bool flipX, bool flipY) {
  std::vector<std::uint8_t> out(in.size());
  const std::size_t stride = std::size_t{width} * pixelBytes;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = in.data() + (flipY ? height - 1 - y : y) * stride;
    std::uint8_t* to = out.data() + std::size_t{y} * stride;
    if (!flipX) {
      std::memcpy(to, from, stride);
      continue;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      std::memcpy(to + std::size_t{x} * pixelBytes, from + std::size_t{width - 1 - x} * pixelBytes, pixelBytes);
    }
  }
  return out;
}

// Each row's pixels as run and raw packets, never crossing into the next
// row.
void AppendTgaRuns(std::string& out, const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                   std::uint32_t height, std::size_t pixelBytes) {
  const auto same = [&](std::size_t a, std::size_t b) {
    return std::memcmp(&pixels[a * pixelBytes], &pixels[b * pixelBytes], pixelBytes) == 0;
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t first = std::size_t{y} * width, end = first + width;
    for (std::size_t x = first; x < end;) {
      std::size_t run = 1;
      while (x + run < end && run < 128 && same(x, x + run)) ++run;
      if (run >= 2) {
        out.push_back(static_cast<char>(kTgaRunBit | (run - 1)));
        out.append(reinterpret_cast<const char*>(&pixels[x * pixelBytes]), pixelBytes);
        x += run;
        continue;
      }
      std::size_t raw = 1;
      while (x + raw < end && raw < 128 && !(x + raw + 1 < end && same(x + raw, x + raw + 1))) ++raw;
      out.push_back(static_cast<char>(raw - 1));
      out.append(reinterpret_cast<const char*>(&pixels[x * pixelBytes]), raw * pixelBytes);
      x += raw;
    }
  }
}

// What follows the pixels moved along by `shift`: the footer's offsets, and
// in the extension area the colour table's; its thumbnail (postage stamp)
// and scan-line table would be stale after the turn and are let go.
void MoveTgaTail(std::string& out, std::size_t tailAt, std::size_t oldEnd) {
  if (out.size() < tailAt + kTgaFooterBytes ||
      out.compare(out.size() - 18, 17, kTgaSignature) != 0) {
    return;
  }
  const std::size_t footer = out.size() - kTgaFooterBytes;
  const auto moved = [&](std::uint32_t offset) -> std::uint32_t {
    return offset >= oldEnd ? static_cast<std::uint32_t>(offset - oldEnd + tailAt) : 0;
  };
  const std::uint32_t extension = moved(Le32(out.data() + footer));
  const std::uint32_t developer = moved(Le32(out.data() + footer + 4));
  PutLe32(out.data() + footer, extension);
  PutLe32(out.data() + footer + 4, developer);
  if (extension != 0 && extension + kTgaExtensionBytes <= footer && Le16(out.data() + extension) == kTgaExtensionBytes) {
    PutLe32(out.data() + extension + kTgaColourTableAt, moved(Le32(out.data() + extension + kTgaColourTableAt)));
    PutLe32(out.data() + extension + kTgaStampAt, 0);
    PutLe32(out.data() + extension + kTgaScanTableAt, 0);
  }
}

}  // namespace

bool CanTurnTgaBytes(std::string_view head) { return ReadTgaLayout(head).has_value(); }

std::optional<std::string> TurnTgaBytes(std::string_view file, int quarterTurns) {
  const std::optional<TgaLayout> layout = ReadTgaLayout(file);
  if (!layout) return std::nullopt;
  std::size_t oldEnd = 0;
  const auto stored = TgaStoredPixels(file, *layout, &oldEnd);
  if (!stored) return std::nullopt;
  // Stored bottom row first unless the descriptor says otherwise.
  const bool flipX = layout->rightToLeft, flipY = !layout->topToBottom;
  PackedRaster shown;
  shown.width = layout->width;
  shown.height = layout->height;
  shown.bitsPerPixel = static_cast<unsigned>(8 * layout->pixelBytes);
  shown.stride = std::size_t{layout->width} * layout->pixelBytes;
  shown.bytes = TgaReordered(*stored, layout->width, layout->height, layout->pixelBytes, flipX, flipY);
  const std::optional<PackedRaster> turned = TurnPacked(shown, {quarterTurns, false}, 1);
  if (!turned) return std::nullopt;
  const std::vector<std::uint8_t> back =
      TgaReordered(turned->bytes, turned->width, turned->height, layout->pixelBytes, flipX, flipY);

  std::string out(file.substr(0, layout->pixelsAt));
  PutLe16(out.data() + 12, turned->width);
  PutLe16(out.data() + 14, turned->height);
  if (layout->runs) {
    AppendTgaRuns(out, back, turned->width, turned->height, layout->pixelBytes);
  } else {
    out.append(reinterpret_cast<const char*>(back.data()), back.size());
  }
  const std::size_t tailAt = out.size();
  out.append(file.substr(oldEnd));
  MoveTgaTail(out, tailAt, oldEnd);
  return out;
}

}  // namespace LM
