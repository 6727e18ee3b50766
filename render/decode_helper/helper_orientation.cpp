#include "render/decode_helper/helper_orientation.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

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

// FreeImage turns counter-clockwise for a positive angle.
bool Turn(FIBITMAP*& dib, bool mirror, double counterClockwise) {
  if (mirror && !FreeImage_FlipHorizontal(dib)) return false;
  if (counterClockwise == 0) return true;
  FIBITMAP* turned = FreeImage_Rotate(dib, counterClockwise);
  if (!turned) return false;
  FreeImage_Unload(dib);
  dib = turned;
  return true;
}

// Each EXIF orientation as "mirror left-right first, then turn".
bool StandTiffUpright(int orientation, FIBITMAP*& dib) {
  switch (orientation) {
    case 2: return Turn(dib, true, 0);
    case 3: return Turn(dib, false, 180);
    case 4: return FreeImage_FlipVertical(dib) != FALSE;
    case 5: return Turn(dib, true, 90);
    case 6: return Turn(dib, false, -90);
    case 7: return Turn(dib, true, -90);
    case 8: return Turn(dib, false, 90);
    default: return true;
  }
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
      turn.tiffOrientation = ReadTiffFirstPageOrientation(in);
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
  return StandTiffUpright(turn.tiffOrientation, dib);
}

}  // namespace LM
