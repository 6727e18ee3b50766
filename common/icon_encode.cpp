/*
 * Builds a one-entry icon file in memory from a FreeImage bitmap, writing the directory, a 40-byte
 * bitmap header, 32-bit BGRA pixels and a one-bit mask by hand. Put16 and Put32 append
 * little-endian fields. EncodeIconFile checks the sides with IconHoldsSides, converts the picture
 * to 32 bits and fills a byte vector. It then copies that vector into a FreeImage memory stream it
 * hands to the caller.
 */
#include "common/icon_encode.h"

#include <cstdint>
#include <new>
#include <vector>

namespace LM {

namespace {

// Appends the low 16 bits, low byte first; the byte casts drop any higher bits.
void Put16(std::vector<BYTE>& out, std::uint32_t value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}

void Put32(std::vector<BYTE>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFFu);
  Put16(out, value >> 16);
}

}  // namespace

bool IconHoldsSides(unsigned width, unsigned height) {
  return width >= 1 && height >= 1 && width <= kIconMaxSide && height <= kIconMaxSide;
}

bool LibraryWritesIconSides(unsigned width, unsigned height) {
  return width == height && width >= 16 && width <= kIconMaxSide;
}

FreeImageMemory EncodeIconFile(FIBITMAP* picture) {
  if (!picture || !FreeImage_HasPixels(picture) || FreeImage_GetImageType(picture) != FIT_BITMAP) return {};
  const unsigned width = FreeImage_GetWidth(picture), height = FreeImage_GetHeight(picture);
  if (!IconHoldsSides(width, height)) return {};
  FreeImageBitmap pixels(FreeImage_ConvertTo32Bits(picture));
  if (!pixels) return {};
  // Each mask row holds one bit a pixel, padded to 4 bytes: width 96 gives (96 + 31) / 32 * 4 = 12
  // bytes, and width 8 gives 4.
  const std::uint32_t maskRow = (width + 31) / 32 * 4;
  const std::uint32_t pixelBytes = width * 4 * height;
  const std::uint32_t maskBytes = maskRow * height;
  // The 6-byte directory header plus one 16-byte entry, so the bitmap header starts at offset 22,
  // the offset written into the entry.
  constexpr std::uint32_t kHeadBytes = 6 + 16;
  constexpr std::uint32_t kInfoBytes = 40;
  std::vector<BYTE> file;
  try {
    file.reserve(kHeadBytes + kInfoBytes + pixelBytes + maskBytes);
    // The directory: one icon entry, its sides in a byte each (0 is 256).
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 1);
    file.push_back(static_cast<BYTE>(width & 0xFF));
    file.push_back(static_cast<BYTE>(height & 0xFF));
    file.push_back(0);  // no palette
    file.push_back(0);
    Put16(file, 1);   // planes
    Put16(file, 32);  // bits a pixel
    Put32(file, kInfoBytes + pixelBytes + maskBytes);
    Put32(file, kHeadBytes);
    // The entry's bitmap header: its height counts the mask's rows too.
    Put32(file, kInfoBytes);
    Put32(file, width);
    Put32(file, height * 2);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, 0);  // uncompressed
    Put32(file, pixelBytes + maskBytes);
    for (int i = 0; i < 4; ++i) Put32(file, 0);
    // Bottom row first, as FreeImage keeps its rows; B G R A.
    std::vector<BYTE> mask(maskBytes, 0);
    for (unsigned y = 0; y < height; ++y) {
      const BYTE* row = FreeImage_GetScanLine(pixels.get(), static_cast<int>(y));
      for (unsigned x = 0; x < width; ++x, row += 4) {
        file.push_back(row[FI_RGBA_BLUE]);
        file.push_back(row[FI_RGBA_GREEN]);
        file.push_back(row[FI_RGBA_RED]);
        file.push_back(row[FI_RGBA_ALPHA]);
        // A fully clear pixel sets its mask bit, most significant bit first: x = 10 sets 0x20 in
        // byte 1 of its row.
        if (row[FI_RGBA_ALPHA] == 0) mask[y * maskRow + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
      }
    }
    file.insert(file.end(), mask.begin(), mask.end());
  } catch (const std::bad_alloc&) {
    return {};
  }
  // A write that stores fewer bytes than the vector holds drops the stream and gives the empty
  // result.
  FreeImageMemory memory(FreeImage_OpenMemory(nullptr, 0));
  if (!memory || FreeImage_WriteMemory(file.data(), 1, static_cast<unsigned>(file.size()), memory.get()) !=
                     file.size()) {
    return {};
  }
  return memory;
}

}  // namespace LM
