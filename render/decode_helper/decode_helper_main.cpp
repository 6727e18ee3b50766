// Lumodecode: decodes one picture from standard input with FreeImage and
// writes it to standard output as 32-bit BGRA rows (see
// render/decoded_pixels_format.h). The viewer runs the decoders it does not
// trust with damaged files here, so that a crash, an endless loop or a runaway
// allocation ends this process and not the viewer.
//
//   Lumodecode --format=N [--header] [--cpu=S] [--as=BYTES]

#include <FreeImage.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/win/os/limited_child.h"
#include "render/decoded_pixels_format.h"

namespace {

// Nothing larger than this is read: the viewer's pixel budget keeps real
// pictures far below it.
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

bool ReadAll(int fd, std::vector<BYTE>& bytes) {
  BYTE chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) return false;
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxInputBytes) return false;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, at, size);
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Any picture FreeImage decodes, as a 32-bit bitmap; high dynamic range
// pictures are tone-mapped, as the viewer shows them.
FIBITMAP* ToBgra32(FIBITMAP* dib) {
  FIBITMAP* standard = nullptr;
  switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
    case FIT_RGB16:
    case FIT_RGBA16:
      return FreeImage_ConvertTo32Bits(dib);
    case FIT_RGBAF: {
      FIBITMAP* rgb = FreeImage_ConvertToRGBF(dib);
      if (!rgb) return nullptr;
      standard = FreeImage_ToneMapping(rgb, FITMO_DRAGO03, 0, 0);
      FreeImage_Unload(rgb);
      break;
    }
    case FIT_RGBF:
      standard = FreeImage_ToneMapping(dib, FITMO_DRAGO03, 0, 0);
      break;
    default:
      standard = FreeImage_ConvertToStandardType(dib, TRUE);
      break;
  }
  if (!standard) return nullptr;
  FIBITMAP* result = FreeImage_ConvertTo32Bits(standard);
  FreeImage_Unload(standard);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  LM::win::ApplyChildLimits(LM::win::ParseChildLimits(argc, argv));

  int format = -1;
  bool headerOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--format=", 9) == 0) format = std::atoi(argv[i] + 9);
    if (std::strcmp(argv[i], "--header") == 0) headerOnly = true;
  }
  const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
  if (format < 0 || !FreeImage_FIFSupportsReading(fif)) return LM::kDecodeHelperBadArguments;

  std::vector<BYTE> input;
  if (!ReadAll(STDIN_FILENO, input) || input.empty()) return LM::kDecodeHelperNotDecodable;
  FIMEMORY* memory = FreeImage_OpenMemory(input.data(), static_cast<DWORD>(input.size()));
  if (!memory) return LM::kDecodeHelperNotDecodable;
  const bool noPixels = headerOnly && FreeImage_FIFSupportsNoPixels(fif);
  FIBITMAP* dib = FreeImage_LoadFromMemory(fif, memory, noPixels ? FIF_LOAD_NOPIXELS : 0);
  if (!dib) return LM::kDecodeHelperNotDecodable;

  LM::DecodedPixelsHeader header;
  header.width = FreeImage_GetWidth(dib);
  header.height = FreeImage_GetHeight(dib);
  if (header.width == 0 || header.height == 0) return LM::kDecodeHelperNotDecodable;
  if (headerOnly) {
    header.headerOnly = 1;
    return WriteAll(STDOUT_FILENO, &header, sizeof header) ? 0 : LM::kDecodeHelperOutputFailed;
  }

  FIBITMAP* pixels = ToBgra32(dib);
  if (!pixels) return LM::kDecodeHelperNotDecodable;
  if (!WriteAll(STDOUT_FILENO, &header, sizeof header)) return LM::kDecodeHelperOutputFailed;
  const std::size_t rowBytes = std::size_t{header.width} * 4;
  for (unsigned y = 0; y < header.height; ++y) {
    if (!WriteAll(STDOUT_FILENO, FreeImage_GetScanLine(pixels, static_cast<int>(y)), rowBytes)) {
      return LM::kDecodeHelperOutputFailed;
    }
  }
  // No clean-up: the process ends here, and the kernel frees faster.
  return 0;
}
