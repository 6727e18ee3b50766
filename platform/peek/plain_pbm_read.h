#pragma once
// A plain PBM whose bits touch ("101" is three pixels, as netpbm's own writer
// leaves them), which Qt's reader refuses: read here, its bits packed as the
// binary kind (platform/picture_header/plain_pbm_bits.h) that Qt reads.

#include <QImage>

#include <optional>

#include "platform/peek/peek_thumbnail.h"

namespace LM {

// The picture in `fd` when it is a plain PBM, fitted within `size` a side;
// none when it is not one (another reader takes it).
std::optional<PeekResult> ReadPlainPbm(int fd, int size, QImage* picture);

}  // namespace LM
