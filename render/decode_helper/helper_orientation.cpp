#include "render/decode_helper/helper_orientation.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "render/shared/bitmap_turn.h"
#include "render/shared/exif_orientation.h"
#include "render/decode/tiff_page_decode.h"
#include "platform/picture_header/helper_format_probes.h"
#include "platform/picture_header/exif_orientation_tag.h"

namespace LM {

namespace {

// The header's lines as the library reads them: without the CR of a CR LF
// and without its comment lines (the first line, "#?" and the program's
// name, stays), which may be longer than its line. The resolution line and
// the raster after it are as they were.
void StandardRadianceLines(std::vector<BYTE>& input, std::size_t rasterStart) {
  std::string lines;
  std::size_t at = 0;
  bool blankSeen = false;
  while (at < rasterStart) {
    const auto* start = input.data() + at;
    const auto* end = static_cast<const BYTE*>(std::memchr(start, '\n', rasterStart - at));
    const std::size_t length = end ? static_cast<std::size_t>(end - start) : rasterStart - at;
    std::string_view line(reinterpret_cast<const char*>(start), length);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool comment = at != 0 && !blankSeen && !line.empty() && line.front() == '#';
    if (!comment) {
      lines.append(line);
      lines.push_back('\n');
    }
    if (line.empty()) blankSeen = true;
    at += length + 1;
  }
  // Only ever shorter: the raster moves up behind the new lines.
  input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(rasterStart - lines.size()));
  std::memcpy(input.data(), lines.data(), lines.size());
}

// The Radiance resolution line follows the blank line that ends the header.
// "-Y rows +X columns" is the standard order; a "+Y" stores the bottom row
// first and a "-X" each row from its right end. Where the signs are
// rewritten in place, the flips that restore the picture.
HelperTurn RadianceRowOrder(std::vector<BYTE>& input) {
  HelperTurn turn;
  MemoryHeaderBytes in(input.data(), input.size());
  const std::optional<RadianceHeader> header = ReadRadianceHeader(in);
  if (!header) return turn;
  if (!header->columnsFirst) {
    turn.flipRows = header->bottomRowFirst;
    turn.flipColumns = header->rightColumnFirst;
    input[header->ySignAt] = '-';
    input[header->xSignAt] = '+';
  }
  if (!header->libraryReadsLines) StandardRadianceLines(input, header->rasterStart);
  return turn;
}

}  // namespace

bool LibraryReadsRowsReversed(FREE_IMAGE_FORMAT fif) {
  // A PFM is stored bottom row first, as FreeImage keeps its rows, yet its
  // reader places the first stored row at the top; a PhotoCD is stored top
  // row first and its reader keeps that order as FreeImage's bottom-up rows.
  return fif == FIF_PFM || fif == FIF_PCD;
}

HelperTurn StoredPictureTurn(FREE_IMAGE_FORMAT fif, HeaderBytes& in) {
  HelperTurn turn;
  turn.flipRows = LibraryReadsRowsReversed(fif);
  if (fif == FIF_TIFF) {
    const std::vector<TiffPageStorage> pages = ReadTiffPageStorage(in, 1);
    if (!pages.empty()) turn.tiffPage = pages.front();
  } else if (fif == FIF_JPEG || fif == FIF_PNG || fif == FIF_WEBP) {
    turn.exifOrientation = PictureExifOrientation(in);
  }
  return turn;
}

HelperTurn PrepareUprightDecode(FREE_IMAGE_FORMAT fif, std::vector<BYTE>& input) {
  if (fif == FIF_HDR) return RadianceRowOrder(input);
  MemoryHeaderBytes in(input.data(), input.size());
  return StoredPictureTurn(fif, in);
}

bool ApplyHelperTurn(const HelperTurn& turn, FIBITMAP*& dib) {
  if (turn.flipRows && !FreeImage_FlipVertical(dib)) return false;
  if (turn.flipColumns && !FreeImage_FlipHorizontal(dib)) return false;
  return TurnInPlace(dib, TiffOrientationLeftAfterDecode(turn.tiffPage)) &&
         TurnInPlace(dib, turn.exifOrientation);
}

bool RowOrderAlone(const HelperTurn& turn) {
  return !turn.flipColumns && TiffOrientationLeftAfterDecode(turn.tiffPage) == kOrientationUpright &&
         turn.exifOrientation == kOrientationUpright;
}

bool SidesSwapped(const HelperTurn& turn) {
  const int quarterTurns = StepsOfOrientation(TiffOrientationLeftAfterDecode(turn.tiffPage)).quarterTurns +
                           StepsOfOrientation(turn.exifOrientation).quarterTurns;
  return quarterTurns % 2 != 0;
}

}  // namespace LM
