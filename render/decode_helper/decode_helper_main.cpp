// Lumodecode: decodes one picture from standard input with FreeImage and
// writes it to standard output as 32-bit BGRA rows (see
// render/decoded_pixels_format.h). The viewer runs the decoders it does not
// trust with damaged files here, so that a crash, an endless loop or a runaway
// allocation ends this process and not the viewer.
//
//   Lumodecode --format=N [--header] [--cpu=S] [--as=BYTES]

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/os/limited_child.h"
#include "render/decode_helper/helper_header_checks.h"
#include "render/decode_helper/helper_orientation.h"
#include "render/decoded_pixels_format.h"
#include "render/format_file_budget.h"

namespace {

// Nothing larger than this is read whole: the input is held in memory
// beside what the decoder makes of it.
constexpr std::uint64_t kMaxInputBytes = std::uint64_t{1} << 30;

enum class ReadEnd { kWhole, kPastLimit, kFailed };

// Reads the input whole, at most `limit` bytes.
ReadEnd ReadAll(int fd, std::vector<BYTE>& bytes, std::uint64_t limit, std::uint64_t expected) {
  // A regular file's size is known: one allocation, not a doubling one
  // that would hold a large file twice on its way.
  if (expected <= limit) bytes.reserve(static_cast<std::size_t>(expected));
  BYTE chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return ReadEnd::kWhole;
    if (got < 0) return ReadEnd::kFailed;
    if (bytes.size() + static_cast<std::uint64_t>(got) > limit) return ReadEnd::kPastLimit;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

struct InputLimit {
  std::uint64_t readLimit = 0;  // 0: the file is past its budget
  std::uint64_t size = 0;       // of a regular file, else 0
};

// The most bytes of the input that may be read: its file budget when it is
// a regular file (then 0 when it holds more), else the ceiling of a file
// whose header bounds nothing.
InputLimit InputReadLimit(int fd, FREE_IMAGE_FORMAT fif) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {LM::kUnsizedFileBytes, 0};
  const auto size = static_cast<std::uint64_t>(info.st_size);
  LM::DescriptorHeaderBytes in(fd, size);
  const std::uint64_t budget = std::max(LM::FormatFileBudget(fif, in), LM::kFileSlackBytes);
  return {size <= budget ? budget : 0, size};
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

// One float sample as an 8-bit value. Radiance and OpenEXR store linear
// light, shown through the sRGB curve as other viewers show them; PFM
// holds display values already. Out of range (and NaN) is clipped.
BYTE FloatSample(float value, bool linear) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  const double shown = linear ? (value <= 0.0031308 ? value * 12.92
                                                    : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055)
                              : value;
  return static_cast<BYTE>(std::lround(shown * 255.0));
}

// A float picture (grey, RGB or RGBA) as 32-bit BGRA.
FIBITMAP* FloatToBgra32(FIBITMAP* dib, bool linear) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  FIBITMAP* out = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32);
  if (!out) return nullptr;
  const unsigned channels = type == FIT_FLOAT ? 1 : type == FIT_RGBF ? 3 : 4;
  for (unsigned y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const float*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    BYTE* row = FreeImage_GetScanLine(out, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, in += channels, row += 4) {
      const float r = in[0], g = channels == 1 ? in[0] : in[1], b = channels == 1 ? in[0] : in[2];
      row[FI_RGBA_RED] = FloatSample(r, linear);
      row[FI_RGBA_GREEN] = FloatSample(g, linear);
      row[FI_RGBA_BLUE] = FloatSample(b, linear);
      // Coverage is no light: never through the curve.
      row[FI_RGBA_ALPHA] = channels == 4 ? FloatSample(in[3], false) : 255;
    }
  }
  return out;
}

// Any picture FreeImage decodes, as a 32-bit bitmap.
FIBITMAP* ToBgra32(FIBITMAP* dib, FREE_IMAGE_FORMAT fif) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
    case FIT_RGB16:
    case FIT_RGBA16:
      return FreeImage_ConvertTo32Bits(dib);
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
      return FloatToBgra32(dib, fif == FIF_HDR || fif == FIF_EXR);
    default:
      break;
  }
  FIBITMAP* standard = FreeImage_ConvertToStandardType(dib, TRUE);
  if (!standard) return nullptr;
  FIBITMAP* result = FreeImage_ConvertTo32Bits(standard);
  FreeImage_Unload(standard);
  return result;
}

// A library that asserts on a damaged file aborts; the picture is then one
// this helper cannot decode, and it says so rather than dying on a signal.
void NotDecodableOnAbort(int) { _exit(LM::kDecodeHelperNotDecodable); }

}  // namespace

int main(int argc, char** argv) {
  LM::win::ApplyChildLimits(LM::win::ParseChildLimits(argc, argv));
  std::signal(SIGABRT, NotDecodableOnAbort);

  int format = -1;
  bool headerOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--format=", 9) == 0) format = std::atoi(argv[i] + 9);
    if (std::strcmp(argv[i], "--header") == 0) headerOnly = true;
  }
  const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
  if (format < 0 || !FreeImage_FIFSupportsReading(fif)) return LM::kDecodeHelperBadArguments;

  // Before any library sees a byte: a valid header followed by gigabytes of
  // nothing is refused, and nothing past the budget is ever read.
  const InputLimit limit = InputReadLimit(STDIN_FILENO, fif);
  if (limit.readLimit == 0) return LM::kDecodeHelperOverFileBudget;
  std::vector<BYTE> input;
  // A file too large to hold is too large for the viewer, not damaged.
  const ReadEnd read =
      ReadAll(STDIN_FILENO, input, std::min(limit.readLimit, kMaxInputBytes), limit.size);
  if (read == ReadEnd::kPastLimit) return LM::kDecodeHelperOverFileBudget;
  if (read == ReadEnd::kFailed || input.empty()) return LM::kDecodeHelperNotDecodable;
  // Before the header checks: they judge the header the library reads.
  const LM::HelperTurn turn = LM::PrepareUprightDecode(fif, input);
  if (!LM::HeaderSafeForLibrary(fif, input.data(), input.size())) {
    return LM::kDecodeHelperNotDecodable;
  }
  FIMEMORY* memory = FreeImage_OpenMemory(input.data(), static_cast<DWORD>(input.size()));
  if (!memory) return LM::kDecodeHelperNotDecodable;
  const bool noPixels = headerOnly && FreeImage_FIFSupportsNoPixels(fif);
  FIBITMAP* dib = nullptr;
  try {
    dib = FreeImage_LoadFromMemory(fif, memory, noPixels ? FIF_LOAD_NOPIXELS : 0);
  } catch (...) {
    // A plugin's container ran out of the address-space limit.
    return LM::kDecodeHelperNotDecodable;
  }
  if (!dib) return LM::kDecodeHelperNotDecodable;

  LM::DecodedPixelsHeader header;
  header.width = FreeImage_GetWidth(dib);
  header.height = FreeImage_GetHeight(dib);
  if (header.width == 0 || header.height == 0) return LM::kDecodeHelperNotDecodable;
  // A quarter turn swaps the sides.
  if (turn.tiffOrientation >= 5) std::swap(header.width, header.height);
  if (headerOnly) {
    header.headerOnly = 1;
    return WriteAll(STDOUT_FILENO, &header, sizeof header) ? 0 : LM::kDecodeHelperOutputFailed;
  }

  FIBITMAP* pixels = ToBgra32(dib, fif);
  if (!pixels) return LM::kDecodeHelperNotDecodable;
  // Never shown mirrored or on its side for want of a copy.
  if (!LM::ApplyHelperTurn(turn, pixels)) return LM::kDecodeHelperNotDecodable;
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
