// The structure walks run before a library sees a file: a PNG's chunk
// lengths against its file, an OpenEXR file's headers and offset tables, a
// Photoshop document's run-length rows, a JPEG's scans, and the helper's
// own verdicts on headers (an ILBM's chunks, the sides a DDS, GIF or Sun
// raster declares, the least bytes a Sun raster, DDS, SGI or netpbm file
// holds for its raster). Each stays within the bytes it was
// given, whatever they say, and a verdict does not depend on how the bytes
// are read: from memory or through a descriptor's windows.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/jpeg_scan_count.h"
#include "platform/picture_header/png_chunk_lengths.h"
#include "platform/picture_header/stored_raster_size.h"
#include "render/decode_helper/exr_header_walk.h"
#include "render/decode_helper/helper_header_checks.h"
#include "render/decode_helper/psd_image_data.h"

namespace {

// The formats whose headers the helper reads with probes of its own.
constexpr FREE_IMAGE_FORMAT kProbed[] = {FIF_IFF, FIF_RAS, FIF_DDS, FIF_GIF, FIF_JPEG, FIF_SGI, FIF_PPMRAW};

struct Verdicts {
  bool png, exr, psd, jpeg;
  std::optional<std::uint64_t> storedBytes;
  bool safe[std::size(kProbed)];
  std::optional<std::uint64_t> pixels[std::size(kProbed)];
  bool operator==(const Verdicts&) const = default;
};

Verdicts Judge(LM::HeaderBytes& in) {
  Verdicts v{LM::PngChunksLieInFile(in), LM::ExrHeadersLieInFile(in), LM::PsdImageDataSafe(in),
             LM::JpegScansWithinBound(in), LM::LeastStoredFileBytes(in), {}, {}};
  for (std::size_t i = 0; i < std::size(kProbed); ++i) {
    v.safe[i] = LM::HeaderSafeForLibrary(kProbed[i], in);
    v.pixels[i] = LM::HelperDeclaredPixels(kProbed[i], in);
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LM::MemoryHeaderBytes memory(data, size);
  const Verdicts fromMemory = Judge(memory);
  const int fd = ::memfd_create("walk", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size)) {
    LM::DescriptorHeaderBytes file(fd, size);
    if (!(Judge(file) == fromMemory)) __builtin_trap();
  }
  ::close(fd);
  return 0;
}
