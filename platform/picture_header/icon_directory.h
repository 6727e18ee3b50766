#pragma once
// An icon or cursor file (ICO, CUR) read by our own bounded reader: its
// directory and every picture it points to, each checked against the
// directory and the file before any decoder sees a byte, and the bitmap
// pictures unpacked with their transparency mask. The viewer, its helper
// process and the thumbnailer all read icons through this, so a hostile
// entry is refused alike everywhere and no library's icon reader (which
// trusts the bit count, the sides and the extent) is ever handed one.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Sides an icon's picture may have: its directory byte says up to 255, and
// 0 stands for 256 or more; past this, no icon is meant.
inline constexpr std::uint32_t kMaxIconSide = 4096;

enum class IconFault {
  kNone,
  kNotAnIcon,        // no icon or cursor directory
  kDamaged,          // an entry its directory or file contradicts
  kOverPixelBudget,  // an entry's own header declares more than the pixel budget
};

enum class IconEntryForm { kPng, kBitmap };

struct IconEntry {
  // The directory's record, as written (kept for writing the file again).
  std::uint8_t dirWidth = 0, dirHeight = 0, dirColours = 0;
  std::uint16_t dirPlanes = 0, dirBitCount = 0;  // a cursor's hot spot
  std::uint32_t dirBytes = 0;
  std::uint32_t offset = 0;
  // The picture's own sides, from its PNG or bitmap header.
  std::uint32_t width = 0, height = 0;
  IconEntryForm form = IconEntryForm::kBitmap;
  // A bitmap's layout: its header's length, bits a pixel, palette
  // entries, and whether its transparency mask is in the file.
  std::uint32_t headerBytes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t colours = 0;
  bool hasMask = false;
};

struct IconDirectory {
  bool cursor = false;
  std::vector<IconEntry> entries;
};

struct IconDirectoryRead {
  IconDirectory directory;
  IconFault fault = IconFault::kNotAnIcon;
  // The entry the fault was found in, and its pixels for a budget fault.
  std::size_t faultEntry = 0;
  std::uint64_t faultPixels = 0;
};

// True when the file starts as an icon directory does, or as a cursor's
// whose first entry reads as one (a Targa file may start as a cursor does).
bool HasIconSignature(HeaderBytes& in);

// The directory and the checked header of every entry it lists (at most
// `maxEntries`, the first ones). Any entry that fails makes the file's
// fault: an icon with one hostile picture is refused whole, by every reader.
IconDirectoryRead ReadIconDirectory(HeaderBytes& in, std::size_t maxEntries = SIZE_MAX);

// Bytes a row of `width` pixels at `bits` takes in a bitmap entry: rows end
// on four bytes.
std::uint64_t IconRowBytes(std::uint64_t width, unsigned bits);

// The pixels of a bitmap entry checked by ReadIconDirectory, 4 bytes each in
// the order blue, green, red, alpha, top row first; transparent where its
// mask says (its alpha when a 32-bit picture stores any). None when the
// bytes cannot be read or held.
std::optional<std::vector<std::uint8_t>> DecodeIconBitmap(HeaderBytes& in, const IconEntry& entry);

}  // namespace LM
