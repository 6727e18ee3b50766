// A turned WebP takes its colour profile, EXIF and XMP chunks from the
// user's file, whose chunk sizes and EXIF block come as they are: whatever
// is kept must make a file whose chunks walk again and whose tag is upright.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/turns/webp_chunk_carry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const auto kept = LM::WebpChunksToKeep(file);
  if (!kept) return 0;
  // The file itself stands in for the written one: its bitstream, if any,
  // gets the kept chunks around it.
  const auto whole = LM::WithWebpChunks(file, *kept);
  if (!whole) return 0;
  const auto again = LM::WebpChunksToKeep(*whole);
  if (!again || again->exif != kept->exif || again->xmp != kept->xmp) __builtin_trap();
  if (!LM::WithWebpChunks(*whole, *again)) __builtin_trap();
  return 0;
}
