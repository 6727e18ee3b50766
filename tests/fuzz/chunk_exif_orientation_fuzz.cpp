// A PNG's eXIf and a WebP's EXIF chunk are looked for in every such file the
// viewer, its helper and the thumbnailer open: the chunk walk and the EXIF
// block's offsets take the file's bytes as they come.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/picture_header/chunk_exif_orientation.h"
#include "platform/picture_header/header_bytes.h"

namespace {

void Check(const std::string& bytes) {
  LM::MemoryHeaderBytes in(bytes.data(), bytes.size());
  const int orientation = LM::PictureChunkOrientation(in);
  if (orientation < 1 || orientation > 8) __builtin_trap();
  for (const auto place : {LM::FindPngExifBlock(in), LM::FindWebpExifBlock(in)}) {
    if (place && place->offset + place->size > bytes.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  // The same bytes as the EXIF block of a PNG and of a WebP, so that
  // mutations reach the block without first making a valid container.
  const auto be32 = [](std::size_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto le32 = [](std::size_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  Check(std::string("\x89PNG\r\n\x1a\n", 8) + be32(size) + "eXIf" + bytes + "CRC!" + be32(0) + "IDAT" + "CRC!");
  std::string webp = "WEBPVP8X" + le32(10) + std::string("\x08\0\0\0\0\0\0\0\0\0", 10) + "EXIF" + le32(size) + bytes;
  if (size & 1) webp += '\0';
  Check("RIFF" + le32(webp.size()) + webp);
  return 0;
}
