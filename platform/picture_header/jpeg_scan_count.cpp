#include "platform/picture_header/jpeg_scan_count.h"

#include <cstddef>
#include <cstring>

namespace LM {

namespace {

// The walk reads through windows this large: the entropy-coded data is
// searched for markers a window at a time.
constexpr std::size_t kScanWalkWindowBytes = 64 * 1024;

constexpr std::uint8_t kScanCountStartOfScan = 0xDA;
constexpr std::uint8_t kScanCountEndOfImage = 0xD9;

// Markers that stand alone, with no length after them: the start of the
// picture, the restart markers and TEM.
bool StandsAlone(std::uint8_t marker) {
  return marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// The start-of-frame markers: 0xC0 to 0xCF but for the tables (0xC4, 0xCC)
// and the reserved 0xC8.
bool StartsFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool Progressive(std::uint8_t frame) { return frame == 0xC2 || frame == 0xC6 || frame == 0xCA || frame == 0xCE; }

// Reads the file forward through windows.
class Cursor {
 public:
  explicit Cursor(HeaderBytes& in) : in_(in) {}
  std::uint64_t Size() const { return in_.Size(); }
  // The byte at `at`; -1 past the end or on a failed read.
  int At(std::uint64_t at) {
    if (at < start_ || at >= start_ + window_.size()) {
      start_ = at;
      window_ = in_.At(at, kScanWalkWindowBytes);
      if (window_.size() == 0) return -1;
    }
    return window_.current()[at - start_];
  }
  // Where the next 0xFF at or after `at` is, within the file; Size() when
  // there is none.
  std::uint64_t NextFf(std::uint64_t at) {
    while (at < Size()) {
      if (At(at) < 0) return Size();
      const std::uint8_t* from = window_.current() + (at - start_);
      const std::size_t left = window_.size() - static_cast<std::size_t>(at - start_);
      const void* found = std::memchr(from, 0xFF, left);
      if (found) return at + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(found) - from);
      at += left;
    }
    return Size();
  }

 private:
  HeaderBytes& in_;
  std::uint64_t start_ = 0;
  base::ByteReader window_;
};

}  // namespace

bool JpegScansWithinBound(HeaderBytes& in) {
  Cursor file(in);
  if (file.At(0) != 0xFF || file.At(1) != 0xD8) return true;
  unsigned scans = 0;
  // A sequential frame whose first scan holds every component is whole after
  // it: its decoder refuses any scan after that one itself. A camera's JPEG
  // is such a file, and is walked no further than its first scan's head.
  bool sequential = false;
  int components = -1;
  std::uint64_t at = 2;
  while (at < file.Size()) {
    // The next marker: within a scan's coded data 0xFF 0x00 is a coded
    // 0xFF, and the restart markers belong to the scan.
    at = file.NextFf(at);
    int marker = -1;
    while (at + 1 < file.Size() && (marker = file.At(at + 1)) == 0xFF) ++at;  // fill bytes
    if (marker < 0 || at + 1 >= file.Size()) return true;
    const auto code = static_cast<std::uint8_t>(marker);
    at += 2;
    // A coded 0xFF, a restart or a stray byte pair a decoder skips alike.
    if (code == 0x00 || StandsAlone(code)) continue;
    if (code == kScanCountEndOfImage) return true;
    const int high = file.At(at), low = file.At(at + 1);
    if (high < 0 || low < 0) return true;
    const std::uint64_t length = static_cast<std::uint64_t>(high) << 8 | static_cast<std::uint64_t>(low);
    if (length < 2) return true;
    // The frame's component count, and a scan's, follow their lengths.
    const int count = length > 2 ? file.At(at + (StartsFrame(code) ? 7 : 2)) : -1;
    if (StartsFrame(code)) {
      sequential = !Progressive(code);
      components = count;
    }
    at += length;
    if (code == kScanCountStartOfScan) {
      if (++scans > kMaxJpegScans) return false;
      if (sequential && scans == 1 && components > 0 && count >= components) return true;
    }
  }
  return true;
}

}  // namespace LM
