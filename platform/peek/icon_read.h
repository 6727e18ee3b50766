#pragma once
// Icons and cursors previewed by our own reader: every entry is checked
// first (a hostile one refuses the file), the size that makes the best
// preview is read alone, a bitmap entry with its transparency mask, a PNG
// entry by Qt's PNG reader once its header agreed with the directory. Qt's
// icon reader is never given the file: it trusts a PNG entry of any size.

#include <QImage>

#include <cstdint>
#include <optional>

#include "platform/peek/peek_thumbnail.h"

namespace LM {

// The preview of the icon in `fd` (`size` bytes) fitted within `side`, or
// the refusal; none when the file is no icon or cursor.
std::optional<PeekResult> ReadIconPreview(int fd, std::uint64_t size, int side, QImage* picture);

}  // namespace LM
