#pragma once
// The sizes the everyday formats declare, read from their own header bytes
// (a JPEG's frame header, a PNG's IHDR, a BMP's info header, a WebP's first
// chunk, a TIFF's directories, an icon's directory and the pictures it points
// to). No decoder and no metadata parser sees the bytes: a header that lies
// about its size, or metadata built to crash a parser, is refused by the
// budget before any library allocates for it. Every read is a bounded window
// onto the source, and every count and offset is checked before it is used.

#include <cstdint>
#include <functional>
#include <optional>

#include "render/picture_budget.h"

namespace LM {

class SourceBytes;

// One picture of width x height, its pixel count saturated rather than
// wrapped.
DeclaredExtent ExtentOfOne(std::uint64_t width, std::uint64_t height);

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Calls visit(type, payload offset, payload size) for each marker segment
// before the first scan, as libjpeg reads them (stray bytes between
// markers skipped); visit answers false to stop. False when the walk ended
// at broken bytes rather than at a scan or where visit stopped it.
bool WalkJpegSegments(SourceBytes& in,
                      const std::function<bool(std::uint8_t, std::uint64_t, std::uint16_t)>& visit);

// The size in a JPEG's first frame header (SOFn), found by walking the
// markers from the start of the image; none when a scan or the end comes
// first, a length runs past the end, or a side is zero.
std::optional<FrameSize> ReadJpegFrameSize(SourceBytes& in);

std::optional<DeclaredExtent> ProbeJpegHeader(SourceBytes& in);
std::optional<DeclaredExtent> ProbePngHeader(SourceBytes& in);
std::optional<DeclaredExtent> ProbeBmpHeader(SourceBytes& in);
std::optional<DeclaredExtent> ProbeWebpHeader(SourceBytes& in);
// Every directory (page) with allFrames, else the first.
std::optional<DeclaredExtent> ProbeTiffHeader(SourceBytes& in, bool allFrames);
// Every image of the directory with allFrames, else the first.
std::optional<DeclaredExtent> ProbeIcoHeader(SourceBytes& in, bool allFrames);

}  // namespace LM
