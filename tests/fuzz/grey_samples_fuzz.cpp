// The samples the roads read themselves around FreeImage: a TIFF grey page
// (with alpha, or of 2 bits), a 64-bit float colour page or a 16-bit colour
// page read narrowed with libtiff, and a low-bit grey PNG's transparent key. Each stays within the bytes it was given, and what
// it hands on is a picture of the kind it promised.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/file_budget.h"
#include "render/decode/png_grey_key.h"
#include "render/decode/tiff_float_pages.h"
#include "render/decode/tiff_grey_pages.h"
#include "render/decode/tiff_shown_depth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LM::MemoryHeaderBytes in(data, size);
  const std::optional<int> key = LM::LowBitGreyPngKey(in);
  if (key && (*key < 0 || *key > 255)) __builtin_trap();

  // The sides stay small enough for a fuzzer's memory: the budget checks
  // ahead of the roads bound them there.
  if (FIBITMAP* picture = LM::DecodeTiffGreyPage(in)) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture);
    const unsigned bits = FreeImage_GetBPP(picture);
    if (!(type == FIT_RGBA16 || (type == FIT_BITMAP && (bits == 8 || bits == 32)))) __builtin_trap();
    if (key && type == FIT_BITMAP && bits == 8) LM::PutGreyKeyAtLevel(picture, *key);
    FreeImage_Unload(picture);
  }
  // Its planes are held whole (24 bytes a pixel): past the size a fuzzer's
  // memory takes, the roads' budgets refuse it first.
  const auto declared = LM::ProbeDeclaredPictures(LM::HeaderFormat::kTiff, in, false);
  FIBITMAP* floats = declared && declared->largestFrame <= (1u << 20) ? LM::DecodeTiffFloatPage(in) : nullptr;
  if (FIBITMAP* picture = floats) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture);
    if (type != FIT_RGBF && type != FIT_RGBAF) __builtin_trap();
    FreeImage_Unload(picture);
  }
  if (FIBITMAP* picture = LM::DecodeTiffPageNarrowed(in)) {
    if (FreeImage_GetImageType(picture) != FIT_BITMAP || FreeImage_GetBPP(picture) != 24) __builtin_trap();
    FreeImage_Unload(picture);
  }
  return 0;
}
