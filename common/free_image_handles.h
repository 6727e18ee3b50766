#pragma once
// Owning handles for FreeImage's objects, so that every early return frees
// what was made before it.

#include <FreeImage.h>

#include <cstddef>
#include <memory>

namespace LM {

struct FreeImageBitmapDeleter {
  void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
// Pages are only ever read: closing never writes the file back.
struct FreeImageMultiBitmapDeleter {
  void operator()(FIMULTIBITMAP* pages) const { FreeImage_CloseMultiBitmap(pages, 0); }
};
struct FreeImageMemoryDeleter {
  void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
struct FreeImageTagDeleter {
  void operator()(FITAG* tag) const { FreeImage_DeleteTag(tag); }
};

using FreeImageBitmap = std::unique_ptr<FIBITMAP, FreeImageBitmapDeleter>;
using FreeImageMultiBitmap = std::unique_ptr<FIMULTIBITMAP, FreeImageMultiBitmapDeleter>;
using FreeImageMemory = std::unique_ptr<FIMEMORY, FreeImageMemoryDeleter>;
using FreeImageTag = std::unique_ptr<FITAG, FreeImageTagDeleter>;

// A read-only memory stream over bytes the caller keeps alive.
inline FreeImageMemory OpenFreeImageMemory(const void* data, std::size_t size) {
  return FreeImageMemory(
      FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size)));
}

}  // namespace LM
