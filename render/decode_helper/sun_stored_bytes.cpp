/*
 * Produces exactly wanted pixel bytes from a Sun raster body that starts at offset at. It copies
 * the bytes when the body is raw, or expands the 0x80 escape runs when it is encoded.
 */
#include "render/decode_helper/sun_stored_bytes.h"

namespace LM {

bool SunStoredBytes(const std::vector<std::uint8_t>& input, std::size_t at, bool encoded, std::size_t wanted,
                    std::vector<std::uint8_t>& out) {
  constexpr std::uint8_t kRunEscape = 0x80;
  out.clear();
  // A run of three bytes stands for 256 at most: more is no such file.
  if (at > input.size() || wanted / 86 > input.size() - at) return false;
  out.reserve(wanted);
  if (!encoded) {
    if (input.size() - at < wanted) return false;
    out.assign(input.begin() + static_cast<std::ptrdiff_t>(at),
               input.begin() + static_cast<std::ptrdiff_t>(at + wanted));
    return true;
  }
  // Decoding stops once wanted bytes exist: any later input is ignored, and a run that would spill
  // past wanted is cut.
  while (out.size() < wanted && at < input.size()) {
    const std::uint8_t byte = input[at++];
    if (byte != kRunEscape) {
      out.push_back(byte);
      continue;
    }
    if (at >= input.size()) return false;
    const std::size_t count = input[at++];
    if (count == 0) {
      out.push_back(kRunEscape);
      continue;
    }
    if (at >= input.size()) return false;
    const std::uint8_t value = input[at++];
    // Because the loop runs while i <= count, it gives count + 1 copies: 0x80 0x02 0x41 yields
    // three 0x41 bytes.
    for (std::size_t i = 0; i <= count && out.size() < wanted; ++i) out.push_back(value);
  }
  // Input that ends before wanted bytes are decoded leaves out short, and the call fails.
  return out.size() == wanted;
}

}  // namespace LM
