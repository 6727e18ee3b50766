#include "render/decode_helper/helper_header_checks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace LM {
namespace {

// The render library's pixel budget (picture_budget.h), restated: the
// helper links no render code.
constexpr std::uint64_t kMaxHelperPixels = std::uint64_t{1} << 27;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{Le16(p)} | std::uint32_t{Le16(p + 2)} << 16;
}

// JPEG XR's container is a little-endian TIFF-like directory. jxrlib
// asserts on an orientation (0xBC02) past its table of eight; the
// directory itself and the coded image it points to must lie in the file.
bool JxrHeaderSafe(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || std::memcmp(data, "II\xBC", 3) != 0) return false;
  const std::uint64_t at = Le32(data + 4);
  if (at + 2 > size) return false;
  const std::uint64_t count = Le16(data + at);
  if (count == 0 || at + 2 + 12 * count > size) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* e = data + at + 2 + 12 * i;
    const std::uint16_t tag = Le16(e);
    const std::uint16_t type = Le16(e + 2);
    const std::uint32_t n = Le32(e + 4);
    std::uint32_t value = Le32(e + 8);
    if (type == 1) value &= 0xFF;
    if (type == 3) value &= 0xFFFF;
    switch (tag) {
      case 0xBC02:  // orientation
        if (n != 1 || value >= 8) return false;
        break;
      case 0xBC80:  // width
      case 0xBC81:  // height
        if (value == 0) return false;
        break;
      case 0xBCC0:  // where the coded image starts
        if (value >= size) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// The lines of a Radiance header up to the blank one, then the resolution
// line: "-Y rows +X columns" (or "+X ... +Y ..."), as FreeImage reads them.
bool HdrHeaderSafe(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = text.find("\n\n");
  if (pos == std::string_view::npos) return true;  // FreeImage finds no header either
  pos += 2;
  const std::size_t end = text.find('\n', pos);
  const std::string line(text.substr(pos, std::min<std::size_t>(end - pos, 255)));
  long long a = 0, b = 0;
  if (std::sscanf(line.c_str(), "-Y %lld +X %lld", &a, &b) < 2 &&
      std::sscanf(line.c_str(), "+X %lld +Y %lld", &a, &b) < 2) {
    return true;  // FreeImage refuses a missing size itself
  }
  // Read into unsigned sides, a negative one becomes four billion.
  if (a <= 0 || b <= 0 || a > 0x7FFFFFFF || b > 0x7FFFFFFF) return false;
  return static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b) <= kMaxHelperPixels;
}

// "width height colours chars-per-pixel" in the first string. A file
// lists every colour and every pixel it declares, so each count is bounded
// by the file's length; past that FreeImage allocates for a picture it can
// never fill (and writes through the allocation it did not get).
bool XpmHeaderSafe(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t brace = text.find('{');
  if (brace == std::string_view::npos) return true;
  const std::size_t open = text.find('"', brace);
  if (open == std::string_view::npos) return true;
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return true;
  const std::string info(text.substr(open + 1, std::min<std::size_t>(close - open - 1, 255)));
  long long width = 0, height = 0, colours = 0, cpp = 0;
  if (std::sscanf(info.c_str(), "%lld %lld %lld %lld", &width, &height, &colours, &cpp) != 4) {
    return true;
  }
  if (width <= 0 || height <= 0 || colours <= 0 || cpp <= 0) return true;  // refused by FreeImage
  const auto bytes = static_cast<long double>(size);
  // Each colour line holds its characters, a key and a value; each row its
  // quotes and width * cpp characters.
  if (static_cast<long double>(colours) * (static_cast<long double>(cpp) + 4) > bytes) return false;
  if (static_cast<long double>(width) * static_cast<long double>(height) *
          static_cast<long double>(cpp) > bytes) {
    return false;
  }
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxHelperPixels;
}

}  // namespace

bool HeaderSafeForLibrary(FREE_IMAGE_FORMAT fif, const std::uint8_t* data, std::size_t size) {
  switch (fif) {
    case FIF_JXR: return JxrHeaderSafe(data, size);
    case FIF_HDR: return HdrHeaderSafe(data, size);
    case FIF_XPM: return XpmHeaderSafe(data, size);
    default: return true;
  }
}

}  // namespace LM
