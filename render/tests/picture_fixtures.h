#pragma once
// Pictures written by FreeImage for the render tests.

#include <FreeImage.h>

#include <QColor>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace lumo::test {

// A 24- or 32-bit picture whose pixel (x, y) (top-down) has the colour
// given by fill(x, y).
template <class Fill>
FIBITMAP* MakePicture(int width, int height, int bpp, Fill fill) {
  FIBITMAP* dib = FreeImage_Allocate(width, height, bpp);
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const QColor c = fill(x, y);
      BYTE* p = row + x * (bpp / 8);
      p[FI_RGBA_RED] = static_cast<BYTE>(c.red());
      p[FI_RGBA_GREEN] = static_cast<BYTE>(c.green());
      p[FI_RGBA_BLUE] = static_cast<BYTE>(c.blue());
      if (bpp == 32) p[FI_RGBA_ALPHA] = static_cast<BYTE>(c.alpha());
    }
  }
  if (bpp == 32) FreeImage_SetTransparent(dib, TRUE);
  return dib;
}

inline bool SaveAndUnload(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, const std::filesystem::path& path,
                          int flags = 0) {
  const bool ok = FreeImage_Save(fif, dib, path.c_str(), flags) != FALSE;
  FreeImage_Unload(dib);
  return ok;
}

// Distinct colours, so any misplaced pixel shows.
inline QColor Distinct(int x, int y) { return QColor(40 * x + 10, 60 * y + 5, 200 - 30 * x - 20 * y); }

inline void AddFrameTime(FIBITMAP* dib, int milliseconds) {
  FITAG* tag = FreeImage_CreateTag();
  const LONG value = milliseconds;
  FreeImage_SetTagKey(tag, "FrameTime");
  FreeImage_SetTagType(tag, FIDT_LONG);
  FreeImage_SetTagCount(tag, 1);
  FreeImage_SetTagLength(tag, 4);
  FreeImage_SetTagValue(tag, &value);
  FreeImage_SetMetadata(FIMD_ANIMATION, dib, "FrameTime", tag);
  FreeImage_DeleteTag(tag);
}

// A multi-image file, one page per entry of sizes (a square of that side);
// frame times are set when delays is not empty.
inline bool WriteMultiPage(FREE_IMAGE_FORMAT fif, const std::filesystem::path& path,
                           const std::vector<int>& sizes, const std::vector<int>& delays = {}) {
  FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(fif, path.c_str(), TRUE, FALSE, FALSE, 0);
  if (!pages) return false;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    FIBITMAP* rgb = MakePicture(sizes[i], sizes[i], 24, [i](int, int) {
      return QColor(static_cast<int>(50 * i), 100, 200);
    });
    FIBITMAP* page = fif == FIF_GIF ? FreeImage_ColorQuantize(rgb, FIQ_WUQUANT) : FreeImage_Clone(rgb);
    if (i < delays.size()) AddFrameTime(page, delays[i]);
    FreeImage_AppendPage(pages, page);
    FreeImage_Unload(page);
    FreeImage_Unload(rgb);
  }
  return FreeImage_CloseMultiBitmap(pages, 0) != FALSE;
}

inline std::filesystem::path DataFile(const std::string& name) {
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "tests/data/render" / name;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 32-bit BMP with a version 5 header whose bit fields carry alpha, as
// image editors write transparent BMPs: FreeImage refuses it, so the
// fallback decoder shows it. fill(x, y) gives the colour, alpha included.
template <class Fill>
bool WriteAlphaBmpV5(const std::filesystem::path& path, int width, int height, Fill fill) {
  std::string pixels;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const QColor c = fill(x, y);
      pixels += static_cast<char>(c.blue());
      pixels += static_cast<char>(c.green());
      pixels += static_cast<char>(c.red());
      pixels += static_cast<char>(c.alpha());
    }
  }
  std::string out;
  auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const std::uint32_t offset = 14 + 124;
  out += "BM";
  put(offset + static_cast<std::uint32_t>(pixels.size()), 4);
  put(0, 4);
  put(offset, 4);
  put(124, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(32, 2);
  put(3, 4);  // bit fields
  put(static_cast<std::uint32_t>(pixels.size()), 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  put(0x00FF0000, 4);
  put(0x0000FF00, 4);
  put(0x000000FF, 4);
  put(0xFF000000, 4);
  out += "BGRs";
  out.append(48, '\0');  // end points and gamma
  put(4, 4);              // intent
  out.append(12, '\0');  // no profile
  std::ofstream file(path, std::ios::binary);
  file << out << pixels;
  return static_cast<bool>(file);
}

}  // namespace lumo::test
