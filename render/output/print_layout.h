#pragma once
// Where a printed picture goes on the page: inside the margins, as large as
// fits with its aspect kept, centred.

#include "platform/win/win_types.h"

namespace LM {

struct PageMetrics {
  SIZE paper;    // the paper's size in the page setup's units
  RECT margins;  // left, top, right, bottom in the same units
  SIZE device;   // the page in device pixels
};

enum class PrintPlacement {
  kPlaced,
  kNoDeviceSize,     // the device reports no page size
  kMarginsTooLarge,  // nothing is left between the margins
  kNoPicture,        // the picture has no size
};

// Places a picture of that size; *placed is in device pixels from the
// paper's top-left corner.
PrintPlacement PlacePictureOnPage(const PageMetrics& page, SIZE picture, RECT* placed);

}  // namespace LM
