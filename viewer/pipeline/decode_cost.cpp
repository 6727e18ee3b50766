#include "viewer/pipeline/decode_cost.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/native_path.h"
#include "platform/base/regular_file.h"
#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"
#include "render/decode/decode_peak.h"
#include "render/decode/format_file_budget.h"

namespace LM {

namespace {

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

// Which netpbm kind the signature names: the helper treats a plain bitmap
// (taken whole to be packed) apart from the rest.
FREE_IMAGE_FORMAT NetpbmFormatOf(HeaderBytes& in) {
  base::ByteReader signature = in.At(0, 2);
  signature.U8();
  switch (signature.U8()) {
    case '1': return FIF_PBM;
    case '4': return FIF_PBMRAW;
    case 'f':
    case 'F': return FIF_PFM;
    default: return FIF_PPMRAW;
  }
}

}  // namespace

namespace {

// What a file's header declares: the format the render library decodes it
// as, its largest frame, and the file's size.
struct Declared {
  FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
  std::uint64_t largestFrame = 0;
  std::uint64_t fileBytes = 0;
};

std::optional<Declared> ReadDeclared(const std::wstring& path) {
  const std::string native = ToNativePath(path);
  const base::RegularFile file = base::RegularFile::Open(native);
  if (!file.IsValid()) return std::nullopt;
  DescriptorHeaderBytes in(file.fd(), file.size());
  HeaderFormat format = SniffHeaderFormat(in);
  if (format == HeaderFormat::kUnknown) format = FormatByName(native);
  const std::optional<DeclaredExtent> extent = ProbeDeclaredPictures(format, in, false);
  if (!extent || extent->largestFrame == 0) return std::nullopt;
  // Where the render library decodes the format tells what it holds.
  const FREE_IMAGE_FORMAT fif = format == HeaderFormat::kNetpbm ? NetpbmFormatOf(in) : FreeImageFormatOf(format);
  return Declared{fif, extent->largestFrame, static_cast<std::uint64_t>(file.size())};
}

}  // namespace

std::optional<std::uint64_t> PeakDecodeBytes(const std::wstring& path) {
  const std::optional<Declared> declared = ReadDeclared(path);
  if (!declared) return std::nullopt;
  return PeakBytesOfDecode(declared->fif, std::min(declared->largestFrame, kMaxAnimationPixels),
                           declared->fileBytes);
}

std::optional<std::uint64_t> DeclaredPixels(const std::wstring& path) {
  const std::optional<Declared> declared = ReadDeclared(path);
  if (!declared) return std::nullopt;
  return declared->largestFrame;
}

}  // namespace LM
