#include "viewer/pipeline/decode_cost.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/native_path.h"
#include "platform/base/regular_file.h"
#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/helper_format_probes.h"

namespace LM {

namespace {

// The decode helper's decoder may hold up to four float channels a pixel;
// its 32-bit result and the viewer's copy of it take four bytes each.
constexpr std::uint64_t kHelperDecoderBytesPerPixel = 16;
constexpr std::uint64_t kShownBytesPerPixel = 4;
// The helper takes its input whole, up to this much.
constexpr std::uint64_t kHelperInputBytes = std::uint64_t{1} << 30;

// The formats with no signature go by their name, as the decoders take them.
HeaderFormat FormatByName(const std::string& nativePath) {
  std::string extension = std::filesystem::path(nativePath).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".tga") return HeaderFormat::kTga;
  if (extension == ".pcx") return HeaderFormat::kPcx;
  if (extension == ".wbmp") return HeaderFormat::kWbmp;
  return HeaderFormat::kUnknown;
}

// The formats the viewer decodes itself; the rest go to the decode helper.
bool DecodedInViewer(HeaderFormat format) {
  switch (format) {
    case HeaderFormat::kJpeg:
    case HeaderFormat::kPng:
    case HeaderFormat::kBmp:
    case HeaderFormat::kWebp:
    case HeaderFormat::kTiff:
    case HeaderFormat::kIco:
    case HeaderFormat::kGif: return true;
    default: return false;
  }
}

// Pixels of the largest picture the header declares, and whether the viewer
// decodes the format itself.
struct DeclaredPixels {
  std::uint64_t pixels = 0;
  bool inViewer = false;
};

std::optional<DeclaredPixels> ReadDeclaredPixels(HeaderFormat format, HeaderBytes& in) {
  const std::optional<DeclaredExtent> extent = ProbeDeclaredPictures(format, in, false);
  if (!extent || extent->largestFrame == 0) return std::nullopt;
  return DeclaredPixels{std::min(extent->largestFrame, kMaxAnimationPixels), DecodedInViewer(format)};
}

}  // namespace

std::optional<std::uint64_t> PeakDecodeBytes(const std::wstring& path) {
  const std::string native = ToNativePath(path);
  const base::RegularFile file = base::RegularFile::Open(native);
  if (!file.IsValid()) return std::nullopt;
  DescriptorHeaderBytes in(file.fd(), file.size());
  HeaderFormat format = SniffHeaderFormat(in);
  if (format == HeaderFormat::kUnknown) format = FormatByName(native);
  const std::optional<DeclaredPixels> declared = ReadDeclaredPixels(format, in);
  if (!declared) return std::nullopt;
  if (declared->inViewer) return declared->pixels * kShownBytesPerPixel;
  // The pixels are capped above, so the sum cannot wrap.
  const std::uint64_t fileBytes = std::min(file.size(), kHelperInputBytes);
  return fileBytes +
         declared->pixels * (kHelperDecoderBytesPerPixel + 2 * kShownBytesPerPixel);
}

}  // namespace LM
