// The metadata guard reads every JPEG, WebP, TIFF and Photoshop document the
// viewer (or its decode helper) opens before FreeImage does, and decides
// whether FreeImage may read their EXIF and thumbnails. It must never read past the bytes itself, and what it lets
// through must not take FreeImage's own reader down: a JPEG whose EXIF
// block the guard calls safe is handed to FreeImage here, as the viewer
// would. A turn written back carries a TIFF's Photoshop resources over from
// the same bytes: read from the input and given to its pages again, they
// stay inside it and inside what was written.

#include <FreeImage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_file/metadata_guard.h"
#include "platform/picture_file/photoshop_tag_carry.h"
#include "render/decode/picture_budget.h"
#include "render/decode/source_bytes.h"

namespace {

// An 8 x 8 JPEG for the EXIF blocks to ride in.
const std::string& Carrier() {
  static const std::string jpeg = [] {
    std::string out;
    FIBITMAP* dib = FreeImage_Allocate(8, 8, 24);
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (dib && memory && FreeImage_SaveToMemory(FIF_JPEG, dib, memory, JPEG_QUALITYGOOD)) {
      BYTE* data = nullptr;
      DWORD size = 0;
      if (FreeImage_AcquireMemory(memory, &data, &size)) out.assign(reinterpret_cast<char*>(data), size);
    }
    if (memory) FreeImage_CloseMemory(memory);
    if (dib) FreeImage_Unload(dib);
    return out;
  }();
  return jpeg;
}

std::vector<LM::BytePatch> Patches(FREE_IMAGE_FORMAT fif, const std::string& bytes) {
  const LM::PictureSource source = LM::PictureSource::Memory(bytes.data(), bytes.size());
  LM::SourceBytes in(source);
  return LM::MetadataToHide(fif, in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Patches(FIF_JPEG, bytes);
  Patches(FIF_WEBP, bytes);
  Patches(FIF_TIFF, bytes);
  Patches(FIF_PSD, bytes);

  LM::MemoryHeaderBytes tiff(bytes.data(), bytes.size());
  const std::vector<std::string> resources = LM::PhotoshopResourcesOfPages(tiff, 64);
  std::string carried = bytes;
  LM::AddPhotoshopTags(tiff, resources, [&](std::uint64_t at, const std::string& written) {
    if (at > carried.size() + 1) __builtin_trap();  // appended at the end, padded to even
    if (carried.size() < at + written.size()) carried.resize(at + written.size());
    carried.replace(at, written.size(), written);
    return true;
  });

  // The input as an EXIF block (after its signature, unless it has one).
  std::string exif = bytes.rfind("Exif", 0) == 0 ? bytes : std::string("Exif\0\0", 6) + bytes;
  exif.resize(std::min<std::size_t>(exif.size(), 0xFFFF - 2));
  const bool safe =
      LM::ExifPayloadIsSafe(reinterpret_cast<const std::uint8_t*>(exif.data()), exif.size());
  const std::string& carrier = Carrier();
  if (carrier.size() < 2) return 0;
  const std::size_t length = exif.size() + 2;
  const std::string jpeg = carrier.substr(0, 2) + "\xFF\xE1" + char(length >> 8) +
                           char(length & 0xFF) + exif + carrier.substr(2);
  const std::vector<LM::BytePatch> hidden = Patches(FIF_JPEG, jpeg);
  if (hidden.empty() != safe) __builtin_trap();
  std::vector<std::uint8_t> handed(jpeg.begin(), jpeg.end());
  LM::ApplyPatches(handed, hidden);
  FIMEMORY* memory = FreeImage_OpenMemory(handed.data(), static_cast<DWORD>(handed.size()));
  if (FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, memory, FIF_LOAD_NOPIXELS)) {
    FreeImage_Unload(dib);
  }
  FreeImage_CloseMemory(memory);
  return 0;
}
