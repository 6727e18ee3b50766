#pragma once
// A JPEG's restart interval kept through a lossless turn. The block
// transform writes its output without restart markers, whatever the source
// had; a file whose writer put them there (so that a damaged stretch costs
// one interval, not the rest of the picture) gets them back here, every
// marker and coefficient as the transform left them.

#include <optional>
#include <string>
#include <string_view>

namespace LM {

// The restart interval in MCUs that the header's DRI segment sets; 0 without
// one or for bytes that are no JPEG.
unsigned JpegRestartInterval(std::string_view jpeg);

// The file's coefficients written again with a restart marker every
// `interval` MCUs, its markers (APPn, COM) and its coding (baseline or
// progressive) as they were; none when the bytes cannot be read.
std::optional<std::string> WithJpegRestartInterval(std::string_view jpeg, unsigned interval);

}  // namespace LM
