#include "platform/picture_header/pfm_rows.h"

#include <locale.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/helper_format_probes.h"

namespace LM {

namespace {

// The scale's line with its '\n': a longer one was refused.
constexpr std::size_t kScaleLineBytes = 256;

// The scale's text as a C float, whatever locale the process runs in: a
// decimal comma would read "-1.0" as -1 and "0.5" as 0 yet change nothing
// else, so the locale is kept out rather than trusted.
std::optional<float> CFloat(const char* text) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c == static_cast<locale_t>(nullptr)) return std::nullopt;
  const locale_t before = uselocale(c);
  float value = 0;
  const bool read = std::sscanf(text, "%f", &value) == 1;
  uselocale(before);
  freelocale(c);
  if (!read) return std::nullopt;
  return value;
}

// The scale from `at` to the end of its line (a NUL ends its text, as it
// ended the C string it was read into); none when no number starts it or
// the line does not end within its bound.
std::optional<float> ReadScale(HeaderBytes& in, std::uint64_t at) {
  base::ByteReader line = in.At(at, kScaleLineBytes);
  const std::uint8_t* bytes = line.current();
  if (!bytes) return std::nullopt;
  const void* end = std::memchr(bytes, '\n', line.remaining());
  if (!end) return std::nullopt;
  char text[kScaleLineBytes] = {};
  std::memcpy(text, bytes, static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes));
  return CFloat(text);
}

}  // namespace

std::optional<PfmLayout> ReadPfmLayout(HeaderBytes& in) {
  base::ByteReader magic = in.At(0, 2);
  if (magic.U8() != 'P') return std::nullopt;
  const std::uint8_t kind = magic.U8();
  if (!magic.ok() || (kind != 'F' && kind != 'f')) return std::nullopt;
  const std::optional<NetpbmRaster> raster = ProbeNetpbmRaster(in);
  if (!raster || raster->width > UINT32_MAX || raster->height > UINT32_MAX) return std::nullopt;
  // The whole raster in the file, so no row's offset can pass its end.
  if (raster->rasterBytes > in.Size() || raster->rasterStart > in.Size() - raster->rasterBytes) return std::nullopt;
  const std::optional<float> scale = ReadScale(in, raster->scaleStart);
  if (!scale) return std::nullopt;
  PfmLayout layout;
  layout.width = static_cast<std::uint32_t>(raster->width);
  layout.height = static_cast<std::uint32_t>(raster->height);
  layout.channels = kind == 'F' ? 3 : 1;
  layout.littleEndian = !(*scale > 0.0f);
  layout.rasterStart = raster->rasterStart;
  return layout;
}

bool ReadPfmRow(HeaderBytes& in, const PfmLayout& layout, std::uint32_t index, float* samples) {
  if (index >= layout.height) return false;
  const std::size_t rowBytes = layout.RowBytes();
  base::ByteReader row = in.At(layout.rasterStart + std::uint64_t{index} * rowBytes, rowBytes);
  if (row.size() != rowBytes) return false;
  const std::uint8_t* at = row.current();
  const std::size_t count = layout.RowSamples();
  for (std::size_t i = 0; i < count; ++i, at += 4) {
    samples[i] = std::bit_cast<float>(layout.littleEndian ? Le32(at) : Be32(at));
  }
  return true;
}

}  // namespace LM
