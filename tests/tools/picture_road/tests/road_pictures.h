#pragma once
// What the picture tables share: the decode helper's output as a picture,
// and where a TIFF orientation shows each stored pixel.

#include <cstdint>
#include <cstring>
#include <string>

#include <QImage>

namespace lumo::test {

// The decode helper's output: its header, then 32-bit BGRA rows bottom first.
inline QImage HelperPicture(const std::string& out) {
  std::uint32_t head[4] = {};
  if (out.size() < sizeof head) return {};
  std::memcpy(head, out.data(), sizeof head);
  const std::uint32_t width = head[1], height = head[2];
  if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
      out.size() != sizeof head + std::size_t{width} * height * 4) {
    return {};
  }
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(static_cast<int>(height - 1 - y)), out.data() + sizeof head + std::size_t{y} * width * 4,
                std::size_t{width} * 4);
  }
  return image;
}

// Where a stored pixel is shown under each TIFF orientation: 1 to 4 keep the
// size, 5 to 8 swap it.
inline void ShownAt(int orientation, int sx, int sy, int storedWidth, int storedHeight, int* dx, int* dy) {
  switch (orientation) {
    case 2: *dx = storedWidth - 1 - sx, *dy = sy; break;
    case 3: *dx = storedWidth - 1 - sx, *dy = storedHeight - 1 - sy; break;
    case 4: *dx = sx, *dy = storedHeight - 1 - sy; break;
    case 5: *dx = sy, *dy = sx; break;
    case 6: *dx = storedHeight - 1 - sy, *dy = sx; break;
    case 7: *dx = storedHeight - 1 - sy, *dy = storedWidth - 1 - sx; break;
    case 8: *dx = sy, *dy = storedWidth - 1 - sx; break;
    default: *dx = sx, *dy = sy; break;
  }
}

}  // namespace lumo::test
