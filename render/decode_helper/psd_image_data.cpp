/*
 * Checks, before the library decodes a Photoshop document, that its merged image data fits in the
 * file. The header gives version, channels, height, width and depth. ReadPsdContents gives the
 * offset where the image data begins, and the compression word stored there picks the check. Raw
 * data needs channels × height rows of rowBytes each. Run-length data needs a count table with one
 * entry per row, followed by rows that PsdRowUnpacksWhole shows each unpack to exactly rowBytes.
 * The two zip kinds pass unchecked.
 */
#include "render/decode_helper/psd_image_data.h"

#include <cstdint>
#include <optional>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/windowed_bytes.h"

namespace LM {

namespace {

// Each WindowedBytes maps at most this many bytes of the file at a time.
constexpr std::size_t kPsdWindowBytes = 256 * 1024;
enum : std::uint16_t { kPsdRaw = 0, kPsdRunLength = 1, kPsdZip = 2, kPsdZipPredicted = 3 };

// True when `count` bytes of packed runs unpack to exactly `rowBytes`.
bool PsdRowUnpacksWhole(const std::uint8_t* packed, std::uint64_t count, std::uint64_t rowBytes) {
  // A byte n below 128 copies the next n + 1 bytes, a byte above 128 repeats the next byte 257 − n
  // times, and 128 itself is skipped; for example 0xFE (254) gives three copies of one byte.
  std::uint64_t in = 0, out = 0;
  while (in < count) {
    const std::uint8_t n = packed[in++];
    if (n < 128) {
      const std::uint64_t literal = std::uint64_t{n} + 1;
      // Literal runs are checked against both the packed bytes left and the row bytes left, so
      // neither side is overrun.
      if (literal > count - in || literal > rowBytes - out) return false;
      in += literal;
      out += literal;
    } else if (n > 128) {
      const std::uint64_t repeat = 257 - std::uint64_t{n};
      if (in >= count || repeat > rowBytes - out) return false;
      ++in;
      out += repeat;
    }
  }
  // A row whose runs come out short fails here; for example runs totalling 9 bytes for a rowBytes
  // of 10.
  return out == rowBytes;
}

}  // namespace

bool PsdImageDataSafe(HeaderBytes& in) {
  base::ByteReader h = in.At(0, 26);
  if (!h.Peeks("8BPS", 4)) return true;
  h.Skip(4);
  const std::uint16_t version = h.U16BE();
  h.Skip(6);
  const std::uint64_t channels = h.U16BE();
  const std::uint64_t height = h.U32BE(), width = h.U32BE();
  const std::uint16_t depth = h.U16BE();
  if (!h.ok()) return false;
  const std::optional<PsdContents> contents = ReadPsdContents(in);
  if (!contents) return false;
  // The table and the rows are read in order, each through a window of its own.
  WindowedBytes bytes(in, kPsdWindowBytes), table(in, kPsdWindowBytes);
  const std::uint64_t size = in.Size();
  std::uint64_t at = contents->sectionBytes;
  const std::uint8_t* compressionBytes = bytes.At(at, 2);
  if (!compressionBytes) return false;
  const std::uint16_t compression = Be16(compressionBytes);
  at += 2;
  // For example, depth 1 at width 10 gives 2 bytes a row, and depth 16 at width 10 gives 20.
  const std::uint64_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
  const std::uint64_t rows = channels * height;
  switch (compression) {
    case kPsdRaw:
      // Dividing rather than multiplying keeps rows × rowBytes from overflowing; a rowBytes of 0
      // (width 0) fails.
      return rowBytes != 0 && rows <= (size - at) / rowBytes;
    case kPsdRunLength: {
      // Version 2 documents store each row's packed length in 4 bytes, others in 2.
      const std::uint64_t countBytes = version == 2 ? 4 : 2;
      if (rows > (size - at) / countBytes) return false;
      // Packed rows start right after the whole count table.
      std::uint64_t row = at + rows * countBytes;
      for (std::uint64_t i = 0; i < rows; ++i) {
        const std::uint8_t* c = table.At(at + i * countBytes, static_cast<std::size_t>(countBytes));
        if (!c) return false;
        const std::uint64_t count = countBytes == 2 ? Be16(c) : Be32(c);
        // A zero count, or one past the end of the file, rejects the document.
        if (count == 0 || count > size - row) return false;
        const std::uint8_t* packed = bytes.At(row, static_cast<std::size_t>(count));
        if (!packed || !PsdRowUnpacksWhole(packed, count, rowBytes)) return false;
        row += count;
      }
      return true;
    }
    case kPsdZip:
    case kPsdZipPredicted:
      // Inflated by zlib, which stops at its output's end.
      return true;
    default:
      return false;
  }
}

}  // namespace LM
