#pragma once
// What decoding a picture file may cost in memory at its peak, read from its
// header before any decoder sees it. Reading ahead is held to the memory the
// shown picture leaves: a neighbour that may cost more waits until it is
// stepped to.

#include <cstdint>
#include <optional>
#include <string>

namespace LM {

// Bytes a decode of the file may hold at once, as the render library
// decodes its format (PeakBytesOfDecode) the largest picture its header
// declares. None when the file
// cannot be opened or its header tells nothing to go by (a format whose
// header bounds no size, a header that cannot be read).
std::optional<std::uint64_t> PeakDecodeBytes(const std::wstring& path);

// Pixels of the largest picture the file's header declares; none as above.
std::optional<std::uint64_t> DeclaredPixels(const std::wstring& path);

}  // namespace LM
