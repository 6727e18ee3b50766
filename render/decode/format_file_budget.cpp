#include "render/decode/format_file_budget.h"

#include <algorithm>

namespace LM {

std::optional<DeclaredExtent> ProbeFormatHeader(FREE_IMAGE_FORMAT fif, HeaderBytes& in,
                                                bool allFrames) {
  const std::optional<HeaderFormat> format = HeaderFormatOf(fif);
  if (!format) return std::nullopt;
  return ProbeDeclaredPictures(*format, in, allFrames);
}

std::uint64_t FormatFileBudget(FREE_IMAGE_FORMAT fif, HeaderBytes& in) {
  if (const std::optional<HeaderFormat> format = HeaderFormatOf(fif)) {
    return HeaderFileBudget(*format, in).value_or(kUnsizedFileBytes);
  }
  // Most camera raw files are TIFFs whose sensor data sits in a
  // sub-picture: held to what their directories declare, and never below
  // the ceiling of the raw files that are not.
  if (fif == FIF_RAW && SniffHeaderFormat(in) == HeaderFormat::kTiff) {
    return std::max(HeaderFileBudget(HeaderFormat::kTiff, in).value_or(0), kUnsizedFileBytes);
  }
  return kUnsizedFileBytes;
}

}  // namespace LM
