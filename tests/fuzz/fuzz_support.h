#pragma once
// Small pieces the fuzz entries share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace LM::fuzz {

// A file of this process's own in the temporary folder, rewritten for every
// input, for parsers that only read from a path.
class ScratchFile {
 public:
  explicit ScratchFile(const char* suffix);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // False when the bytes could not be written (the input is then skipped).
  bool Write(const std::uint8_t* data, std::size_t size);
  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string path_;
};

// The bytes with every chunk checksum of a PNG stream set right, walking as
// far as the chunk layout holds. A fuzzer almost never guesses a CRC, so
// without this nearly every mutation would stop at the first chunk. Empty
// when the bytes do not start with the PNG signature.
std::vector<std::uint8_t> WithPngChecksumsFixed(const std::uint8_t* data, std::size_t size);

}  // namespace LM::fuzz
