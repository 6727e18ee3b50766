/*
 * Reads an X10 bitmap, which stores each row as 16-bit hex words, and returns nullopt when the
 * file's text does not look like one, so that another reader can take it. The first 4 KiB must
 * begin with "#define" and hold "short" before the '{'. The width and height are taken from the
 * defines, then checked against the pixel budget and against the file's length. The words after
 * the '{' are fetched through a 64 KiB window that the `next` lambda refills by offset, and each
 * word is unpacked into black or white pixels. The result is scaled down when either side exceeds
 * `size`.
 */
#include "platform/peek/xbm_x10_read.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "platform/peek/peek_fit.h"
#include "platform/picture_header/header_bytes.h"

namespace LM {

namespace {

// The text before the words: defines, a comment, the array's declaration.
constexpr std::size_t kX10HeadBytes = 4096;
// Each word takes "0x0," at least: four bytes for 16 pixels.
constexpr std::uint64_t kX10BytesPerWord = 4;

// The number after the first "_<name> " define, or none.
std::optional<long long> DefinedSide(const std::string& head, const char* name) {
  // The name may end a longer word, so "#define x_width 20" yields 20. At most 10 digits are
  // taken.
  const std::size_t at = head.find(name);
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + std::char_traits<char>::length(name);
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
  long long value = 0;
  std::size_t digits = 0;
  for (; i < head.size() && std::isdigit(static_cast<unsigned char>(head[i])) && digits < 10; ++i, ++digits) {
    value = value * 10 + (head[i] - '0');
  }
  // No digits after the name gives none, which the caller reports as unreadable.
  if (digits == 0) return std::nullopt;
  return value;
}

// Returns -1 for a character that is not a hex digit, and that ends a word's digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<PeekResult> ReadX10Bitmap(int fd, int size, QImage* picture) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const auto fileBytes = static_cast<std::uint64_t>(st.st_size);
  // The header is capped at 4096 bytes or the file's size, then shrunk to what was actually read.
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(fileBytes, kX10HeadBytes)), '\0');
  head.resize(ReadAtOffset(fd, head.data(), head.size(), 0));
  const std::size_t open = head.find('{');
  const std::size_t declared = head.find("short");
  // This checks that the file is of this kind at all; failing it means another reader's file, not
  // a damaged one.
  if (open == std::string::npos || declared == std::string::npos || declared > open ||
      head.compare(0, 7, "#define") != 0) {
    return std::nullopt;
  }
  const std::optional<long long> width = DefinedSide(head, "_width");
  const std::optional<long long> height = DefinedSide(head, "_height");
  // From here on the file is taken as X10, so a missing or non-positive side is reported as
  // unreadable rather than none.
  if (!width || !height || *width <= 0 || *height <= 0) return PeekResult::kUnreadable;
  if (*width * *height > kPeekPixelBudget) return PeekResult::kTooLarge;
  // A width of 20 gives (20 + 15) / 16 = 2 words per row, and 12 bits of the second word are
  // padding.
  const long long wordsPerRow = (*width + 15) / 16;
  // A file too short for its words is damaged; read before any allocation.
  if (static_cast<std::uint64_t>(wordsPerRow * *height) > fileBytes / kX10BytesPerWord) {
    return PeekResult::kUnreadable;
  }
  QImage bitmap(static_cast<int>(*width), static_cast<int>(*height), QImage::Format_RGB32);
  // A null image means the pixels could not be allocated.
  if (bitmap.isNull()) return PeekResult::kNoMemory;

  // The words, read through a window: "0x" and hex digits, parted by commas.
  std::string window(1 << 16, '\0');
  // The window holds the bytes from windowAt to windowEnd, and i is the read index within it.
  std::uint64_t windowAt = open + 1, windowEnd = windowAt;
  std::size_t i = 0;
  const auto next = [&]() -> int {
    // Once i passes the loaded bytes, the next 64 KiB is read from windowEnd; a read of zero bytes
    // ends the words with -1.
    if (windowAt + i >= windowEnd) {
      windowAt = windowEnd;
      i = 0;
      windowEnd = windowAt + ReadAtOffset(fd, window.data(), window.size(), windowAt);
      if (windowEnd == windowAt) return -1;
    }
    return static_cast<unsigned char>(window[i++]);
  };
  for (long long y = 0; y < *height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(bitmap.scanLine(static_cast<int>(y)));
    for (long long w = 0; w < wordsPerRow; ++w) {
      int c = next();
      while (c >= 0 && c != 'x' && c != 'X') c = next();
      if (c < 0) return PeekResult::kUnreadable;
      unsigned word = 0;
      int digits = 0;
      // Takes up to four hex digits, so "0x00ff" gives 0x00FF.
      for (c = next(); HexValue(static_cast<char>(c)) >= 0 && digits < 4; c = next(), ++digits) {
        word = word << 4 | static_cast<unsigned>(HexValue(static_cast<char>(c)));
      }
      if (digits == 0) return PeekResult::kUnreadable;
      // Bit 0 is the leftmost pixel, so 0x0001 blackens only pixel 0; bits past the width are
      // dropped.
      for (int bit = 0; bit < 16 && w * 16 + bit < *width; ++bit) {
        row[w * 16 + bit] = (word >> bit & 1u) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      }
    }
  }
  *picture = bitmap;
  // The picture is scaled only when a side exceeds `size`; otherwise the unscaled copy stands.
  if (bitmap.width() > size || bitmap.height() > size) {
    *picture = bitmap.scaled(FitWithin(bitmap.size(), size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return picture->isNull() ? PeekResult::kNoMemory : PeekResult::kWritten;
}

}  // namespace LM
