#pragma once
// What the metadata guard's format walks share: the thumbnail budget, the
// bounded copy of a window, and each format's walk (JPEG and EXIF, WebP,
// TIFF, Photoshop document), which MetadataToHide picks by format.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_file/metadata_guard.h"

namespace LM {

class HeaderBytes;

// A thumbnail is decoded whole, with no budget of its own: this is its budget.
constexpr std::uint64_t kMaxThumbnailPixels = std::uint64_t{1} << 22;
// Offsets or blocks judged for one page or document; past them a tag or
// resource is hidden unread, each costing a directory or a block to judge.
constexpr int kMaxMetadataJudgements = 16;

// Up to `count` bytes of `in` at `at` into `out` (fewer at the end).
void CopyWindow(HeaderBytes& in, std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& out);

// The JPEG segments (EXIF, JFXX) to hide of a JPEG that is itself `depth`
// thumbnails deep.
std::vector<BytePatch> JpegPatches(HeaderBytes& in, int depth);
// Whether an embedded JPEG is a small thumbnail whose own metadata is safe.
bool EmbeddedJpegIsSafe(const std::uint8_t* data, std::size_t size, int depth);
// Whether FreeImage's EXIF reader stays inside this TIFF block (an EXIF
// payload after its signature, or a Photoshop document's EXIF resource).
bool ExifTiffIsSafe(const std::uint8_t* tiff, std::size_t size, int depth);

std::vector<BytePatch> WebpPatches(HeaderBytes& in);
std::vector<BytePatch> TiffPatches(HeaderBytes& in);
std::vector<BytePatch> PsdPatches(HeaderBytes& in);

// The image resources between `from` and `end` that FreeImage is not to
// read, walked as it walks them; each patch renames one to an id no reader
// knows. `judgements` counts the blocks read to judge them.
std::vector<BytePatch> PhotoshopResourcesToHide(HeaderBytes& in, std::uint64_t from, std::uint64_t end,
                                                int& judgements);

}  // namespace LM
