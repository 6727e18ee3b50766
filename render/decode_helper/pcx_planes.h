#pragma once
// FreeImage reads a PCX of one-bit planes as four planes alone (and a
// 16-colour one of four planes one column short when its width is odd),
// refuses one of a single four-bit plane, and decodes every PCX as run-length
// coded, shearing one whose lines are stored as they are (encoding 0). The
// helper hands it such a picture in the form it reads: planes of one bit (two
// to four) or of four bits as one plane of 8-bit indices into the same
// colours, stored lines as runs.

#include <cstdint>
#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

// Whether the bytes begin a PCX that needs one of the rewrites below.
bool PcxNeedsLibraryForm(HeaderBytes& in);

// The picture in `input` rewritten as one plane of 8-bit indices when it is
// a PCX of one-bit planes or one four-bit plane; false when its pixels
// cannot be read (it is damaged). Any other picture is left as it is.
bool WidenPcxPlanes(std::vector<std::uint8_t>& input);

// A PCX whose lines are stored as they are rewritten with the same lines as
// runs; false when it is damaged. Any other picture is left as it is.
bool RunLengthPcxLines(std::vector<std::uint8_t>& input);

}  // namespace LM
