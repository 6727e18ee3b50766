#pragma once
// FreeImage reads a TIFF page of grey with alpha into its grey samples alone
// (8 bits: the alpha of the last pixel of each grey level stands for all of
// them; 16 bits: the bytes are taken for colour). Such a page is read here
// with libtiff, every sample as stored, on every road that decodes a TIFF.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/picture_header/header_probes.h"

namespace LM {

// Grey (white or black as nought) and one alpha sample, 8 or 16 bits each.
bool StoresGreyWithAlpha(const TiffPageStorage& page);

// Reads `count` bytes at `offset` into `out`; the bytes read.
using TiffBytesAt = std::function<std::size_t(std::uint64_t offset, void* out, std::size_t count)>;

// The first page of the TIFF of `size` bytes read through `read`: a 32-bit
// picture for 8-bit samples, an RGBA16 one for 16-bit samples, the colour
// as stored (still premultiplied when the alpha is associated, which
// MendTiffSamples undoes). Null when the page is no such page, is damaged,
// or memory is short.
FIBITMAP* DecodeTiffGreyWithAlpha(const TiffBytesAt& read, std::uint64_t size);

}  // namespace LM
