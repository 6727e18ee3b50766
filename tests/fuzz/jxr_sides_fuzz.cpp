// The sides of a JPEG XR file are read from its container by our own walk
// before the decode helper lets its library see the file: every offset and
// count comes from the file.

#include <cstddef>
#include <cstdint>

#include "platform/picture_header/header_bytes.h"
#include "render/decode_helper/jxr_sides.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LM::MemoryHeaderBytes in(data, size);
  if (const auto sides = LM::ReadJxrSides(in)) {
    if (sides->width == 0 || sides->height == 0) __builtin_trap();
  }
  return 0;
}
