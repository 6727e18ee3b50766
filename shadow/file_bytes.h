#pragma once
// Reads a whole file for the picture loaders.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

namespace LM::edge {

// Largest picture file taken: a BMP at the surface limits stays below it.
constexpr size_t kMaxPictureFileBytes = 256u << 20;

// Only regular files (through a link too) of at most maxBytes: a FIFO or a
// device is refused before anything could block on it.
bool ReadRegularFile(const std::string& nativePath, size_t maxBytes, std::vector<BYTE>* out);

}  // namespace LM::edge
