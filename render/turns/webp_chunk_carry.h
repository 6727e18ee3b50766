#pragma once
// What a WebP keeps through a turn that FreeImage's writer leaves out: its
// colour profile (ICCP), EXIF and XMP chunks, put back around the bitstream
// FreeImage wrote, in an extended (VP8X) container. The EXIF block's
// orientation is set upright, as the turn writes the pixels as shown; every
// other byte of the chunks stays. Every size read is bounded by the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LM {

struct WebpKeptChunks {
  std::string iccp, exif, xmp;  // payloads, empty when absent
  bool Empty() const { return iccp.empty() && exif.empty() && xmp.empty(); }
};

// The chunks of `original` to keep, its EXIF orientation set upright; none
// when its chunks cannot be walked or its tag cannot be set.
std::optional<WebpKeptChunks> WebpChunksToKeep(std::string_view original);

// `written` (a still WebP, simple or extended) with the kept chunks in place
// of any it had of those kinds; none when its chunks cannot be walked or it
// holds no bitstream.
std::optional<std::string> WithWebpChunks(std::string_view written, const WebpKeptChunks& kept);

}  // namespace LM
