// Photoshop image resources, in a Photoshop document or a TIFF's Photoshop
// tag, as FreeImage's reader walks them: where a block's signature is not
// "8BIM" it looks for one four bytes on, it takes a size of 2^31 or more as
// negative and reads nothing for it, pads the rest to an even length, reads
// a few ids as records of a fixed size whatever size the block declares,
// stops at an assertion on one, and decodes the thumbnail JPEG, whatever
// it holds and however far it runs. The viewer never shows that thumbnail:
// every thumbnail block is hidden, and so is every block that would lead
// the walk astray, so that the walk modelled here is the one it makes.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_file/metadata_guard_parts.h"
#include "platform/picture_file/photoshop_resources.h"

namespace LM {
namespace {

// A Photoshop document's EXIF block (a TIFF block without EXIF's signature),
// and the one beside it FreeImage stops at an assertion for.
constexpr std::uint16_t kExif = 1058;
constexpr std::uint16_t kExifOther = 1059;
// An EXIF block larger than this is not read, only hidden: no camera's is.
constexpr std::uint32_t kMaxPsdExifBytes = 1u << 24;
// The id a hidden resource gets: one no reader knows, which it steps over.
constexpr std::uint8_t kHiddenResourceByte = 0xFF;
constexpr std::uint64_t kSignatureBytes = 4;
// A block's signature, id and name length, and its longest name.
constexpr std::size_t kResourceHeadBytes = 4 + 2 + 1 + 255 + 4;

// The records FreeImage reads for these ids, at their own size whatever
// the block declares: a block of another size leaves its walk astray.
std::optional<std::uint32_t> FixedRecordBytes(std::uint16_t id) {
  switch (id) {
    case 1000: return 10;  // the old channel record
    case 1005: return 16;  // resolution
    case 1007: return 14;  // display information
    case 1034: return 1;   // copyright flag
    case 1046: return 2;   // indexed colour count
    case 1047: return 2;   // transparency index
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<BytePatch> PhotoshopResourcesToHide(HeaderBytes& in, std::uint64_t from, std::uint64_t end,
                                                int& judgements) {
  std::vector<BytePatch> patches;
  std::vector<std::uint8_t> data;
  // FreeImage starts a block anywhere before the end, and reads it whole
  // from the file even where it runs past its section.
  for (std::uint64_t pos = from; pos < end;) {
    base::ByteReader b = in.At(pos, kResourceHeadBytes);
    if (!b.Peeks("8BIM", 4)) {
      pos += kSignatureBytes;  // FreeImage looks for the next block four bytes on
      continue;
    }
    b.Skip(4);
    const std::uint16_t id = b.U16BE();
    const std::uint8_t name = b.U8();
    b.Skip(PhotoshopNameBytes(name));
    const std::uint32_t declared = b.U32BE();
    if (!b.ok()) break;
    const bool negative = declared >= 0x80000000u;
    const std::uint64_t size = negative ? 0 : declared;
    const std::uint64_t dataAt = pos + b.position();
    auto hide = [&] {
      patches.push_back(BytePatch{pos + 4, kHiddenResourceByte});
      patches.push_back(BytePatch{pos + 5, kHiddenResourceByte});
    };
    // A block past the end is allocated before it is found short; hidden,
    // it is only skipped, and the walk ends there.
    if (dataAt + size > end) {
      hide();
      break;
    }
    const std::optional<std::uint32_t> record = FixedRecordBytes(id);
    if (id == kPhotoshopThumbnail || id == kPhotoshopThumbnailOld || id == kExifOther) {
      hide();
    } else if (record && size != 0 && PhotoshopPadded(size) != PhotoshopPadded(*record)) {
      hide();
    } else if (id == kExif && size > 0) {
      bool safe = false;
      if (++judgements <= kMaxMetadataJudgements && size <= kMaxPsdExifBytes) {
        CopyWindow(in, dataAt, static_cast<std::size_t>(size), data);
        safe = data.size() == size && ExifTiffIsSafe(data.data(), data.size(), 0);
      }
      if (!safe) hide();
    }
    pos = dataAt + (negative ? 0 : PhotoshopPadded(size));
  }
  return patches;
}

// A Photoshop document's image resources, as FreeImage reads them after
// the header and the colour data; the picture is still shown.
std::vector<BytePatch> PsdPatches(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 30);
  if (!h.Peeks("8BPS", 4)) return {};
  h.Skip(26);
  const std::uint64_t colourData = h.U32BE();
  base::ByteReader s = in.At(30 + colourData, 4);
  const std::uint64_t sectionLength = s.U32BE();
  if (!h.ok() || !s.ok()) return {};
  const std::uint64_t sectionAt = 34 + colourData;
  int judgements = 0;
  return PhotoshopResourcesToHide(in, sectionAt, std::min(sectionAt + sectionLength, in.Size()), judgements);
}

}  // namespace LM
