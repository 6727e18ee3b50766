#include "render/decode_helper/helper_orientation.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "render/bitmap_turn.h"
#include "render/exif_orientation.h"
#include "render/tiff_page_decode.h"

namespace LM {

namespace {

// The Radiance resolution line follows the blank line that ends the header.
// "-Y rows +X columns" is the standard order; a "+Y" stores the bottom row
// first and a "-X" each row from its right end. Where the signs are
// rewritten in place, the flips that restore the picture.
HelperTurn RadianceRowOrder(std::vector<BYTE>& input) {
  HelperTurn turn;
  // A header runs a few lines; the look is bounded all the same.
  const std::size_t look = std::min<std::size_t>(input.size(), 64 * 1024);
  const std::string_view text(reinterpret_cast<const char*>(input.data()), look);
  const std::size_t blank = text.find("\n\n");
  if (blank == std::string_view::npos) return turn;
  const std::size_t line = blank + 2;
  if (text.size() < line + 2 || text[line + 1] != 'Y') return turn;
  const std::size_t x = text.find('X', line + 2);
  const std::size_t end = text.find('\n', line);
  if (x == std::string_view::npos || x < 1 || x > end) return turn;
  const char ySign = text[line], xSign = text[x - 1];
  if ((ySign != '+' && ySign != '-') || (xSign != '+' && xSign != '-')) return turn;
  turn.flipRows = ySign == '+';
  turn.flipColumns = xSign == '-';
  input[line] = '-';
  input[x - 1] = '+';
  return turn;
}

}  // namespace

bool LibraryReadsRowsReversed(FREE_IMAGE_FORMAT fif) {
  // A PFM is stored bottom row first, as FreeImage keeps its rows, yet its
  // reader places the first stored row at the top; a PhotoCD is stored top
  // row first and its reader keeps that order as FreeImage's bottom-up rows.
  return fif == FIF_PFM || fif == FIF_PCD;
}

HelperTurn PrepareUprightDecode(FREE_IMAGE_FORMAT fif, std::vector<BYTE>& input) {
  HelperTurn turn;
  turn.flipRows = LibraryReadsRowsReversed(fif);
  switch (fif) {
    case FIF_HDR:
      turn = RadianceRowOrder(input);
      break;
    case FIF_TIFF: {
      MemoryHeaderBytes in(input.data(), input.size());
      const std::vector<TiffPageStorage> pages = ReadTiffPageStorage(in, 1);
      if (!pages.empty()) turn.tiffPage = pages.front();
      break;
    }
    default:
      break;
  }
  return turn;
}

bool ApplyHelperTurn(const HelperTurn& turn, FIBITMAP*& dib) {
  if (turn.flipRows && !FreeImage_FlipVertical(dib)) return false;
  if (turn.flipColumns && !FreeImage_FlipHorizontal(dib)) return false;
  return TurnInPlace(dib, TiffOrientationLeftAfterDecode(turn.tiffPage));
}

bool SidesSwapped(const HelperTurn& turn) {
  return StepsOfOrientation(TiffOrientationLeftAfterDecode(turn.tiffPage)).quarterTurns % 2 != 0;
}

}  // namespace LM
