#include "render/decode/picture_budget.h"

#include "render/decode/isolated_decoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/address_space.h"
#include "common/free_image_handles.h"
#include "platform/picture_header/byte_reader.h"
#include "platform/base/logging.h"
#include "render/decode/format_file_budget.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/icon_directory.h"
#include "platform/picture_header/png_chunks.h"
#include "render/decode/picture_file.h"
#include "render/decode/source_bytes.h"

namespace LM {
namespace {

// MNG and JNG: the file header, then the first embedded picture, whose own
// header the decoder follows.
std::optional<DeclaredExtent> ProbePngChunks(SourceBytes& in) {
  std::uint64_t largest = 0;
  bool seen = false;
  // The two signatures are as long as a PNG's, and the chunks the same.
  PngChunkWalk walk(in, kPngSignature.size());
  for (int i = 0; i < 4096; ++i) {
    const std::optional<PngChunkHead> chunk = walk.Next();
    if (!chunk) break;
    if (chunk->Is("MHDR") || chunk->Is("IHDR") || chunk->Is("JHDR")) {
      base::ByteReader c = in.At(chunk->DataAt(), 8);
      const std::uint64_t width = c.U32BE();
      const std::uint64_t height = c.U32BE();
      if (!c.ok()) break;
      largest = std::max(largest, width * height);
      seen = true;
      if (!chunk->Is("MHDR")) break;
    }
    if (chunk->Is("IEND") || chunk->Is("MEND")) break;
  }
  if (!seen) return std::nullopt;
  return DeclaredExtent{largest, largest, 1};
}

// A PICT may carry a 512-byte preamble before its frame; both readings must fit.
std::optional<DeclaredExtent> ProbePict(SourceBytes& in) {
  std::optional<DeclaredExtent> result;
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{512}}) {
    base::ByteReader h = in.At(at, 10);
    h.Skip(2);  // picture size
    const auto top = static_cast<std::int16_t>(h.U16BE());
    const auto left = static_cast<std::int16_t>(h.U16BE());
    const auto bottom = static_cast<std::int16_t>(h.U16BE());
    const auto right = static_cast<std::int16_t>(h.U16BE());
    if (!h.ok()) continue;
    const std::uint64_t w = right > left ? right - left : 0;
    const std::uint64_t height = bottom > top ? bottom - top : 0;
    const DeclaredExtent e = ExtentOfOne(w, height);
    if (!result || e.largestFrame > result->largestFrame) result = e;
  }
  return result;
}

// XBM is C text: "#define name_width 16" and "#define name_height 16".
std::optional<DeclaredExtent> ProbeXbm(SourceBytes& in) {
  base::ByteReader h = in.At(0, 4096);
  std::vector<char> text(h.size() + 1, 0);
  if (!h.Read(text.data(), h.size())) return std::nullopt;
  auto number = [&](const char* suffix) -> std::optional<std::uint64_t> {
    const char* at = std::strstr(text.data(), suffix);
    if (!at) return std::nullopt;
    at += std::strlen(suffix);
    while (*at == ' ' || *at == '\t') ++at;
    std::uint64_t value = 0;
    int digits = 0;
    for (; *at >= '0' && *at <= '9' && digits < 12; ++at, ++digits) value = value * 10 + (*at - '0');
    if (digits == 0) return std::nullopt;
    return value;
  };
  const auto width = number("_width");
  const auto height = number("_height");
  if (!width || !height) return std::nullopt;
  return ExtentOfOne(*width, *height);
}

// The formats only the helper process decodes have their headers read
// there too: even their header readers are not trusted in this process.
// The helper's reason passes on: a header past the pixel budget, a file
// past its budget, memory or time short are no damage.
PictureResult<DeclaredExtent> ReadHeaderInHelper(FREE_IMAGE_FORMAT fif, const PictureSource& source) {
  const IsolatedDecode header =
      source.IsMemory() ? DecodeBytesInHelper(source.data, source.size, fif, true)
      : source.file     ? DecodeInHelper(source.file->fd(), fif, true)
                        : IsolatedDecode{nullptr, 0, 0, ImageFailure::kUnreadable};
  if (header.failure != ImageFailure::kNone) return header.failure;
  return ExtentOfOne(header.width, header.height);
}

bool UsesHelperHeaderPass(FREE_IMAGE_FORMAT fif) {
  return DecodesInHelper(fif) && !IsNetpbmFormat(fif) && FreeImage_FIFSupportsNoPixels(fif);
}

// The formats only the render library probes: their headers are read by
// its own code (a GIF's every frame, where the table's probe reads its
// screen), or their one size is known.
std::optional<DeclaredExtent> ProbeRenderOnly(FREE_IMAGE_FORMAT fif, SourceBytes& in, bool allFrames,
                                              bool* known) {
  *known = true;
  switch (fif) {
    case FIF_GIF: {
      // A single picture is decoded from the first frame only; a GIF
      // without an image is no picture to show.
      std::uint64_t images = 0;
      const std::optional<DeclaredExtent> e = ProbeGifHeader(in, allFrames, &images);
      return images == 0 ? std::nullopt : e;
    }
    case FIF_DDS: return ProbeDdsHeader(in);
    case FIF_MNG: return ProbePngChunks(in);
    case FIF_IFF: return ProbeIlbmHeader(in, false);
    case FIF_PICT: return ProbePict(in);
    case FIF_XBM: return ProbeXbm(in);
    case FIF_KOALA: return ExtentOfOne(320, 200);  // the format has one size
    default: *known = false; return std::nullopt;
  }
}

bool ProbeKnowsFormat(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_GIF: case FIF_DDS: case FIF_MNG: case FIF_IFF: case FIF_PICT: case FIF_XBM: case FIF_KOALA:
      return true;
    default:
      return HeaderFormatOf(fif).has_value() || (fif != FIF_UNKNOWN && FreeImage_FIFSupportsNoPixels(fif));
  }
}

// A few bytes of text declare the netpbm pictures whole: our own probe
// reads them, and a header past the budget never reaches a helper.
std::optional<DeclaredExtent> ProbeOpened(FREE_IMAGE_FORMAT fif, const PictureSource& source,
                                          bool allFrames) {
  SourceBytes in(source);
  bool known = false;
  std::optional<DeclaredExtent> extent = ProbeRenderOnly(fif, in, allFrames, &known);
  if (known) return extent;
  return ProbeFormatHeader(fif, in, allFrames);
}

}  // namespace

ImageFailure OpenPictureSource(const PictureSource& source, base::RegularFile& holder,
                               PictureSource* opened) {
  *opened = source;
  if (source.IsMemory() || source.file) return ImageFailure::kNone;
  holder = base::RegularFile::Open(source.path);
  if (!holder.IsValid()) return FileOpenFailure(holder.error());
  opened->file = &holder;
  return ImageFailure::kNone;
}

namespace {

// A cursor is an icon with a hot spot: FreeImage's probe knows only the
// icon's type, and our own icon reader reads both.
bool IsCursorFile(const PictureSource& source) {
  SourceBytes in(source);
  return in.At(2, 2).U16LE() == 2 && HasIconSignature(in);
}

}  // namespace

FREE_IMAGE_FORMAT IdentifyPicture(const PictureSource& source) {
  if (source.IsMemory()) {
    if (source.size == 0) return FIF_UNKNOWN;
    if (IsCursorFile(source)) return FIF_ICO;
    const FreeImageMemory memory = OpenFreeImageMemory(source.data, source.size);
    return memory ? FreeImage_GetFileTypeFromMemory(memory.get(), 0) : FIF_UNKNOWN;
  }
  base::RegularFile holder;
  PictureSource opened;
  if (OpenPictureSource(source, holder, &opened) != ImageFailure::kNone) return FIF_UNKNOWN;
  if (IsCursorFile(opened)) return FIF_ICO;
  std::FILE* stream = opened.file->Stream();
  return stream ? FreeImage_GetFileTypeFromHandle(StreamIO(), stream, 0) : FIF_UNKNOWN;
}

PictureResult<DeclaredExtent> ProbeDeclaredExtent(FREE_IMAGE_FORMAT fif,
                                                  const PictureSource& source, bool allFrames) {
  if (!ProbeKnowsFormat(fif)) return ImageFailure::kNotAPicture;
  base::RegularFile holder;
  PictureSource opened;
  const ImageFailure failure = OpenPictureSource(source, holder, &opened);
  if (failure != ImageFailure::kNone) return failure;
  if (UsesHelperHeaderPass(fif)) return ReadHeaderInHelper(fif, opened);
  auto extent = ProbeOpened(fif, opened, allFrames);
  if (!extent) return ImageFailure::kDamaged;
  return *extent;
}

std::optional<DeclaredExtent> ReadDeclaredExtent(FREE_IMAGE_FORMAT fif, const PictureSource& source,
                                                 bool allFrames) {
  return ProbeDeclaredExtent(fif, source, allFrames).TakeOptional();
}

bool FitsPixelBudget(const DeclaredExtent& extent) {
  return extent.largestFrame > 0 && extent.largestFrame <= kMaxPicturePixels &&
         extent.allFrames <= kMaxAnimationPixels;
}

bool FitsMappableMemory(std::uint64_t pixels) {
  const std::optional<std::uint64_t> left = MappableBytesLeft();
  if (!left) return true;
  // A small picture (the error picture, an icon) keeps a small reserve: it
  // still shows when memory is too short for a large one.
  const std::uint64_t pictureBytes = pixels * kDecodedPixelBytes;
  const std::uint64_t needed =
      pictureBytes +
      (pictureBytes <= kSmallPictureBytes ? kSmallPictureReserveBytes : kMemoryReserveBytes);
  if (needed <= *left) return true;
  NoteFailureDetail("a picture of " + std::to_string(pixels) + " pixels needs " +
                    std::to_string(needed >> 20) + " MiB with the reserve; the process can map " +
                    std::to_string(*left >> 20) + " MiB more");
  return false;
}

ImageFailure CheckPixelBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source, bool allFrames) {
  const auto extent = ProbeDeclaredExtent(fif, source, allFrames);
  if (!extent) return extent.failure();
  if (extent->largestFrame == 0) return ImageFailure::kDamaged;
  if (!FitsPixelBudget(*extent)) return ImageFailure::kOverPixelBudget;
  // Within the budget is not yet within reach: under an address-space
  // limit the decode would fail part way, or a library would not survive it.
  const std::uint64_t pixels = allFrames ? extent->allFrames : extent->largestFrame;
  return FitsMappableMemory(pixels) ? ImageFailure::kNone : ImageFailure::kOutOfMemory;
}

bool FitsPixelBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source, bool allFrames) {
  return CheckPixelBudget(fif, source, allFrames) == ImageFailure::kNone;
}

}  // namespace LM
