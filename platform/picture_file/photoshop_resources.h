#pragma once
// What the guard and a turn's write-back both know of a Photoshop
// document's image resources, in a PSD or a TIFF's Photoshop tag.

#include <cstdint>

namespace LM {

// The document's thumbnail, in the old (BGR) and the current layout.
constexpr std::uint16_t kPhotoshopThumbnailOld = 1033;
constexpr std::uint16_t kPhotoshopThumbnail = 1036;

// A resource's name and data are each padded to an even length.
constexpr std::uint64_t PhotoshopPadded(std::uint64_t n) { return n + n % 2; }

}  // namespace LM
