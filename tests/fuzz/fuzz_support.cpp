/*
 * Gives the fuzz entries a per-process scratch file and PNG checksum repair. ScratchFile creates a
 * unique folder once, Write rewrites the same file in it for each input, and the destructor
 * removes the folder. WithPngChecksumsFixed copies the bytes and rewrites each chunk's CRC.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>
#include <zlib.h>

namespace LM::fuzz {

ScratchFile::ScratchFile(const char* suffix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumo-fuzz-XXXXXX";
  // mkdtemp fills in the X's in place; on failure path_ stays empty, so every Write returns false.
  if (mkdtemp(pattern.data())) {
    folder_ = pattern;
    path_ = folder_ + "/input" + suffix;
  }
}

ScratchFile::~ScratchFile() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool ScratchFile::Write(const std::uint8_t* data, std::size_t size) {
  if (path_.empty()) return false;
  std::FILE* file = std::fopen(path_.c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // fclose can fail while flushing buffered bytes, so its result counts as well.
  return std::fclose(file) == 0 && written;
}

std::vector<std::uint8_t> WithPngChecksumsFixed(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return {};
  std::vector<std::uint8_t> bytes(data, data + size);
  std::size_t pos = 8;
  while (bytes.size() - pos >= 12) {
    const std::uint32_t length = (std::uint32_t{bytes[pos]} << 24) | (bytes[pos + 1] << 16) |
                                 (bytes[pos + 2] << 8) | bytes[pos + 3];
    // A chunk needs 12 bytes besides its data. With 33 bytes and pos 8, a length up to 13 fits; a
    // larger one ends the walk and leaves the rest untouched.
    if (length > bytes.size() - pos - 12) break;
    // The CRC covers the type and the data, which is length + 4 bytes from pos + 4.
    const uLong crc = crc32(0L, bytes.data() + pos + 4, static_cast<uInt>(length + 4));
    std::uint8_t* out = bytes.data() + pos + 8 + length;
    out[0] = static_cast<std::uint8_t>(crc >> 24);
    out[1] = static_cast<std::uint8_t>(crc >> 16);
    out[2] = static_cast<std::uint8_t>(crc >> 8);
    out[3] = static_cast<std::uint8_t>(crc);
    pos += 12 + length;
  }
  return bytes;
}

}  // namespace LM::fuzz
