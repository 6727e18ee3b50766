#pragma once
// A colour sample packed into a few bits of a pixel (the 5 or 6 of a 16-bit
// BMP), spread over the whole 8-bit range: its top value is shown as 255,
// not as 248 as a plain shift would leave it.

#include <cstdint>

namespace LM {

struct PackedChannel {
  unsigned shift = 0;
  std::uint32_t top = 0;  // the largest value the channel holds; 0: no channel
};

inline PackedChannel PackedChannelOf(std::uint32_t mask) {
  PackedChannel channel;
  if (mask == 0) return channel;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++channel.shift;
  }
  channel.top = mask;
  return channel;
}

// The channel's bits repeated until they fill eight, as a writer that
// keeps only the top bits of each sample expects its reader to do.
inline std::uint8_t WidenedSample(std::uint32_t pixel, PackedChannel channel) {
  if (channel.top == 0) return 0;
  const std::uint32_t value = (pixel >> channel.shift) & channel.top;
  unsigned bits = 0;
  while (bits < 32 && (channel.top >> bits) != 0) ++bits;
  if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
  std::uint32_t repeated = 0;
  unsigned filled = 0;
  for (; filled < 8; filled += bits) repeated = repeated << bits | value;
  return static_cast<std::uint8_t>(repeated >> (filled - 8));
}

}  // namespace LM
