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
// What follows a resource's name length byte: the name, the two padded
// together to an even length.
constexpr std::uint64_t PhotoshopNameBytes(std::uint8_t length) { return PhotoshopPadded(length + 1u) - 1u; }

// No honest document's resources in a TIFF page's Photoshop tag come near
// these, one tag's or a file's in all (pages may all name one block): past
// them the guard hides a tag unread and a turn leaves it behind.
constexpr std::uint64_t kPhotoshopTagBytes = std::uint64_t{1} << 24;
constexpr std::uint64_t kPhotoshopTagBytesInAll = std::uint64_t{1} << 26;

}  // namespace LM
