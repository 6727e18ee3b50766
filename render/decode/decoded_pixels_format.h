#pragma once
// What the decode helper writes to its output file: this header, then
// (unless header-only) `height` rows of `width` 32-bit BGRA pixels in the
// decoder's own row order (bottom row first). The reader checks every field
// against the file's real size before it trusts one.

#include <cstdint>

namespace LM {

inline constexpr std::uint32_t kDecodedPixelsMagic = 0x3150444cu;  // "LDP1"

struct DecodedPixelsHeader {
  std::uint32_t magic = kDecodedPixelsMagic;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t headerOnly = 0;
};

// Exit codes of the helper besides 0 (pixels written).
inline constexpr int kDecodeHelperBadArguments = 2;
inline constexpr int kDecodeHelperNotDecodable = 3;
inline constexpr int kDecodeHelperOutputFailed = 4;
// The file is far larger than the pictures its header declares could be.
inline constexpr int kDecodeHelperOverFileBudget = 5;
// Memory ran short for the picture: the file may well be sound.
inline constexpr int kDecodeHelperOutOfMemory = 6;
// The header declares more pixels than the viewer decodes.
inline constexpr int kDecodeHelperOverPixelBudget = 7;
// A kind of picture of its format that the helper does not decode (a JPEG
// XR of wide or floating-point samples, say): not damaged, not readable here.
inline constexpr int kDecodeHelperUnsupportedKind = 8;

}  // namespace LM
