#pragma once
// The sizes the everyday formats declare, read from their own header bytes
// (a JPEG's frame header, a PNG's IHDR, a BMP's info header, a WebP's first
// chunk, a TIFF's directories, an icon's directory and the pictures it points
// to; TGA and PSD canvases; a GIF's screen). No decoder and no metadata parser sees the bytes: a header that lies
// about its size, or metadata built to crash a parser, is refused by the
// budget before any library allocates for it. Every read is a bounded window
// onto the source, and every count and offset is checked before it is used.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/picture_header/declared_extent.h"

namespace LM {

class HeaderBytes;

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Calls visit(type, payload offset, payload size) for each marker segment
// before the first scan, as libjpeg reads them (stray bytes between
// markers skipped); visit answers false to stop. False when the walk ended
// at broken bytes rather than at a scan or where visit stopped it.
bool WalkJpegSegments(HeaderBytes& in,
                      const std::function<bool(std::uint8_t, std::uint64_t, std::uint16_t)>& visit);

// The size in a JPEG's first frame header (SOFn), found by walking the
// markers from the start of the image; none when a scan or the end comes
// first, a length runs past the end, or a side is zero.
std::optional<FrameSize> ReadJpegFrameSize(HeaderBytes& in);

std::optional<DeclaredExtent> ProbeJpegHeader(HeaderBytes& in);

// The size in a PNG's IHDR, which must come first; none for no PNG or a
// side of 0 or past 2^31 - 1 (libpng refuses those).
std::optional<FrameSize> ReadPngSize(HeaderBytes& in);

// What a BMP's file header and info header say ("BM", or "BA" as read by
// the same offsets): the OS/2 1.x header of 12 bytes and the Windows ones of
// 40 to 124. None unless the header is one of those and the width is above
// 0 and the height not 0; the fields after the size are 0 where the file
// ends before them.
struct BmpInfo {
  bool bitmapArray = false;  // "BA"
  std::uint64_t pixelsAt = 0;
  std::uint32_t infoBytes = 0;
  std::uint32_t width = 0;
  std::int64_t height = 0;  // as stored: negative for rows stored top-down
  std::uint16_t bits = 0;
  std::uint32_t compression = 0;  // 0 in the 12-byte header
  std::uint32_t colours = 0;      // palette entries stated; 0: all the bits allow
};
std::optional<BmpInfo> ReadBmpInfo(HeaderBytes& in);

std::optional<DeclaredExtent> ProbePngHeader(HeaderBytes& in);
std::optional<DeclaredExtent> ProbeBmpHeader(HeaderBytes& in);
std::optional<DeclaredExtent> ProbeWebpHeader(HeaderBytes& in);
// Every directory (page) with allFrames, else the first.
std::optional<DeclaredExtent> ProbeTiffHeader(HeaderBytes& in, bool allFrames);
// Every image of the directory with allFrames, else the first.
std::optional<DeclaredExtent> ProbeIcoHeader(HeaderBytes& in, bool allFrames);
// The pixels a GIF's logical screen holds; none for no GIF or an empty screen.
std::optional<std::uint64_t> ReadGifScreenPixels(HeaderBytes& in);
// Whether a WebP's extended header marks it animated.
bool WebpIsAnimated(HeaderBytes& in);
// A TGA's size and depth fields (the format carries no signature: the caller
// knows it by its name).
std::optional<DeclaredExtent> ProbeTgaHeader(HeaderBytes& in);
// A Photoshop document's canvas.
std::optional<DeclaredExtent> ProbePsdHeader(HeaderBytes& in);
// A DDS's first picture: the height, then the width, after the magic and the
// header's length and flags.
std::optional<DeclaredExtent> ProbeDdsHeader(HeaderBytes& in);

// The Orientation tag of each of a TIFF's first `most` pages (1 to 8, as an
// EXIF one reads; 1 without one or with another value), up to the first page
// that cannot be read.
std::vector<int> ReadTiffPageOrientations(HeaderBytes& in, std::size_t most);
int ReadTiffFirstPageOrientation(HeaderBytes& in);

// How each of a TIFF's first `most` pages stores what a decoder may leave
// for its caller to undo, up to the first page that cannot be read.
struct TiffPageStorage {
  int orientation = 1;   // as ReadTiffPageOrientations reads it
  int photometric = -1;  // PhotometricInterpretation; -1 without the tag
  bool associatedAlpha = false;  // the first extra sample is premultiplied alpha
  int bitsPerSample = 0;    // the first sample's; 0 without the tag
  int samplesPerPixel = 0;  // 0 without the tag
  int sampleFormat = 0;     // the first sample's SampleFormat; 0 without the tag
  int compression = 1;      // Compression; 1 (none) without the tag
  int planarConfig = 1;     // PlanarConfiguration; 1 (interleaved) without the tag
};
std::vector<TiffPageStorage> ReadTiffPageStorage(HeaderBytes& in, std::size_t most);

// What a TIFF holds: its pages, the pixels of the directories below them
// (SubIFDs, the Exif directory, and their own chains), and the bytes its
// fields declare outside the directories (layers, profiles, maker notes),
// where those lie inside the file. None when the first page cannot be read.
struct TiffContents {
  DeclaredExtent pages;
  std::uint64_t childPixels = 0;
  std::uint64_t dataBytes = 0;
};
std::optional<TiffContents> ReadTiffContents(HeaderBytes& in);

// What a Photoshop document (or its large format) declares: the canvas of
// its merged picture with its channels and bytes a sample, and the bytes
// up to that picture (header, colour data, resources, layers); none when a
// section runs past the end of the file.
struct PsdContents {
  DeclaredExtent canvas;
  std::uint64_t channels = 0;
  std::uint64_t sampleBytes = 0;
  std::uint64_t sectionBytes = 0;
};
std::optional<PsdContents> ReadPsdContents(HeaderBytes& in);

// The frames an animated PNG declares in its acTL chunk; 1 for a still PNG
// or when the chunks before the image data cannot be walked.
std::uint64_t ReadApngFrameCount(HeaderBytes& in);

// A GIF as its library composes it: each image on a canvas as large as the
// larger of the logical screen and the image, so the largest frame is the
// larger of the screen and the largest image. The file is walked whole; none
// for no GIF or one past kMaxGifFileBytes. With allFrames every image whose
// descriptor could be read is a frame of that size, else there is the one.
// `images`, when given, receives how many images were read: the viewer takes
// a GIF without one for damaged, while the helper leaves it to its library.
std::optional<DeclaredExtent> ProbeGifHeader(HeaderBytes& in, bool allFrames,
                                             std::uint64_t* images = nullptr);

// An ILBM's chunks read before its BODY, at most: an honest file has a dozen.
constexpr int kMostIlbmChunks = 4096;
// An ILBM's size in its BMHD chunk, found by walking the chunks after the
// FORM header; none when the walk leaves the file before the size is read.
// With wholeBitmapHeader the chunk must also declare and hold all 20 bytes
// of the bitmap header, as the library that reads the rest asks.
std::optional<DeclaredExtent> ProbeIlbmHeader(HeaderBytes& in, bool wholeBitmapHeader);

}  // namespace LM
