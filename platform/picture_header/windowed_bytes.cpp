#include "platform/picture_header/windowed_bytes.h"

#include <algorithm>

namespace LM {

const std::uint8_t* WindowedBytes::At(std::uint64_t at, std::size_t count) {
  if (at > in_.Size() || count > in_.Size() - at) return nullptr;
  if (at < start_ || at + count > start_ + window_.size()) {
    // A copy: the source's own window is overwritten by the next read of
    // any reader over it.
    const base::ByteReader read = in_.At(at, std::max(count, windowBytes_));
    if (read.size() < count) return nullptr;
    start_ = at;
    window_.assign(read.current(), read.current() + read.size());
  }
  return window_.data() + (at - start_);
}

}  // namespace LM
