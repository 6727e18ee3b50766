#pragma once
// Which of libtiff's errors say that a page's pixels could not be read:
// a strip or tile missing from the file or cut short, or a codec that met
// data it cannot decode. FreeImage shows such a page all the same, the
// missing rows black; the roads refuse it as damaged instead. Errors about
// a directory's tags are not counted: FreeImage reads every tag of its own
// tables, and an odd tag leaves the picture whole.

#include <string_view>

namespace LM {

inline bool IsTiffPixelReadError(const char* module) {
  if (!module) return false;
  const std::string_view name(module);
  for (const std::string_view part : {"Strip", "Tile", "Decode", "Fill", "JPEG", "Fax", "LZW", "ZIP", "PackBits",
                                      "LZMA", "ZSTD", "Predictor", "DumpMode"}) {
    if (name.find(part) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace LM
