// The metadata guard against FreeImage itself: a JPEG, WebP, TIFF or
// Photoshop document within the pixel budget is handed to FreeImage as the
// guard leaves it, as the viewer and the decode helper hand it. Whatever
// the guard lets through must stay within the budget FreeImage's read of it
// was judged by: no thumbnail of a Photoshop document (the viewer never
// shows one, so all are hidden) and none past a thumbnail's budget. While
// fuzzing, an allocation past libFuzzer's malloc limit is a finding too.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_file/metadata_guard.h"
#include "platform/picture_file/metadata_guard_parts.h"

namespace {

FREE_IMAGE_FORMAT GuardedFormat(LM::HeaderFormat format) {
  switch (format) {
    case LM::HeaderFormat::kJpeg: return FIF_JPEG;
    case LM::HeaderFormat::kWebp: return FIF_WEBP;
    case LM::HeaderFormat::kTiff: return FIF_TIFF;
    case LM::HeaderFormat::kPsd: return FIF_PSD;
    default: return FIF_UNKNOWN;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LM::MemoryHeaderBytes in(data, size);
  const FREE_IMAGE_FORMAT fif = GuardedFormat(LM::SniffHeaderFormat(in));
  if (fif == FIF_UNKNOWN) return 0;
  // A picture past the budget never reaches FreeImage; nor does a file
  // past what its header lets it hold.
  const auto declared = LM::ProbeDeclaredPictures(LM::SniffHeaderFormat(in), in, true);
  if (!declared || declared->largestFrame > LM::kMaxPicturePixels) return 0;
  const auto budget = LM::HeaderFileBudget(LM::SniffHeaderFormat(in), in);
  if (!budget || size > *budget) return 0;

  std::vector<std::uint8_t> handed(data, data + size);
  LM::ApplyPatches(handed, LM::MetadataToHide(fif, in));
  FIMEMORY* memory = FreeImage_OpenMemory(handed.data(), static_cast<DWORD>(handed.size()));
  // The header pass: FreeImage still decodes every thumbnail there.
  if (FIBITMAP* dib = FreeImage_LoadFromMemory(fif, memory, FIF_LOAD_NOPIXELS)) {
    if (FIBITMAP* thumbnail = FreeImage_GetThumbnail(dib)) {
      if (fif == FIF_PSD) __builtin_trap();
      const std::uint64_t pixels = std::uint64_t{FreeImage_GetWidth(thumbnail)} * FreeImage_GetHeight(thumbnail);
      if (pixels > LM::kMaxThumbnailPixels) __builtin_trap();
    }
    FreeImage_Unload(dib);
  }
  FreeImage_CloseMemory(memory);
  return 0;
}
