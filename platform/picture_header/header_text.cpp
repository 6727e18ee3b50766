/*
 * Reads a text header through windows of at most 64 KiB that are refilled only when the cursor
 * leaves the current one; every read stops at the end of the source or at the bound.
 */
#include "platform/picture_header/header_text.h"

#include <algorithm>
#include <cstring>

namespace LM {
namespace {

constexpr std::size_t kTextWindow = 64 * 1024;

}  // namespace

bool HeaderText::Fill() {
  // The window is reused while the cursor lies inside it.
  if (offset_ >= windowAt_ && offset_ - windowAt_ < window_.size()) return true;
  if (offset_ >= limit_) return false;
  windowAt_ = offset_;
  window_ = in_.At(offset_, static_cast<std::size_t>(std::min<std::uint64_t>(kTextWindow, limit_ - offset_)));
  // An empty window means the source ended before the bound.
  return window_.size() > 0;
}

int HeaderText::Peek() {
  if (!Fill()) return -1;
  return window_.current()[offset_ - windowAt_];
}

int HeaderText::Next() {
  const int c = Peek();
  if (c >= 0) ++offset_;
  return c;
}

bool HeaderText::SkipLine(int* lastByte) {
  int last = -1;
  while (Fill()) {
    const std::uint8_t* at = window_.current() + (offset_ - windowAt_);
    const std::size_t left = window_.size() - static_cast<std::size_t>(offset_ - windowAt_);
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(at, '\n', left));
    if (end) {
      if (end > at) last = end[-1];
      offset_ += static_cast<std::uint64_t>(end - at) + 1;
      if (lastByte) *lastByte = last;
      return true;
    }
    // No '\n' here: the last byte is kept in case the next window opens with the '\n'.
    last = at[left - 1];
    offset_ += left;
  }
  return false;
}

}  // namespace LM
