/*
 * Turns one icon or cursor entry into a FreeImage bitmap that the caller owns. A header-only call
 * gives a pixelless bitmap of the entry's sides. Otherwise a PNG entry goes to FreeImage's PNG
 * loader, and a bitmap entry's unpacked pixels are copied into a new 32-bit bitmap.
 */
#include "render/decode/icon_picture.h"

#include <cstdint>
#include <new>
#include <vector>

#include "common/free_image_handles.h"
#include "render/decode/header_only_bitmap.h"

namespace LM {

namespace {

FIBITMAP* DecodePngEntry(HeaderBytes& in, const IconEntry& entry) {
  base::ByteReader data = in.At(entry.offset, entry.dirBytes);
  // An entry that runs past the end of the file gives fewer bytes than `dirBytes`, and is treated
  // as damaged.
  if (!data.ok() || data.size() != entry.dirBytes) return nullptr;
  const FreeImageMemory memory = OpenFreeImageMemory(data.current(), data.size());
  if (!memory) return nullptr;
  FreeImageBitmap png(FreeImage_LoadFromMemory(FIF_PNG, memory.get(), PNG_DEFAULT));
  // The sides were judged from its header; a picture of others is not it.
  if (!png || FreeImage_GetWidth(png.get()) != entry.width || FreeImage_GetHeight(png.get()) != entry.height) {
    return nullptr;
  }
  // Releasing hands ownership to the caller; otherwise the handle would unload the bitmap on
  // return.
  return png.release();
}

FIBITMAP* DecodeBitmapEntry(HeaderBytes& in, const IconEntry& entry) {
  const auto pixels = DecodeIconBitmap(in, entry);
  if (!pixels) return nullptr;
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(entry.width), static_cast<int>(entry.height), 32,
                                     FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (!dib) return nullptr;
  // Source pixels come four bytes each, top row first, in blue, green, red, alpha order.
  const std::uint8_t* from = pixels->data();
  for (std::uint32_t y = 0; y < entry.height; ++y) {
    // FreeImage keeps the bottom row first, its channels in its own order.
    BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(entry.height - 1 - y));
    for (std::uint32_t x = 0; x < entry.width; ++x, row += 4, from += 4) {
      row[FI_RGBA_BLUE] = from[0];
      row[FI_RGBA_GREEN] = from[1];
      row[FI_RGBA_RED] = from[2];
      row[FI_RGBA_ALPHA] = from[3];
    }
  }
  return dib;
}

}  // namespace

FIBITMAP* DecodeIconPicture(HeaderBytes& in, const IconEntry& entry, bool headerOnly) {
  if (headerOnly) return HeaderOnlyBitmap(entry.width, entry.height);
  // A failed allocation in either path becomes null, like any other failure.
  try {
    return entry.form == IconEntryForm::kPng ? DecodePngEntry(in, entry) : DecodeBitmapEntry(in, entry);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace LM
