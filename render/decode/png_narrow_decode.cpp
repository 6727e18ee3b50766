/*
 * Reads a PNG with 16-bit channels through libpng straight into an 8-bit FreeImage picture.
 * DecodePngNarrowed creates libpng's structures and destroys them. ReadNarrowed does the read
 * under setjmp and records the picture it allocates in ReadState. On failure the partly built
 * picture is unloaded. PngHasWideChannels reads the depth byte alone to choose this decoder.
 */
#include "render/decode/png_narrow_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "platform/picture_header/png_chunks.h"

namespace LM {
namespace {

constexpr std::uint64_t kSignatureAndIhdrHead = kPngSignature.size() + kPngChunkHeadBytes;
// The bit depth is the byte right after IHDR's 4-byte width and 4-byte height.
constexpr std::uint64_t kBitDepthOffset = kSignatureAndIhdrHead + 8;  // after width, height
// The screen gamma FreeImage corrects PNG pictures for.
constexpr double kScreenGamma = 2.2;

// libpng's complaints are the caller's fallback, not the log's.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped so a readable file is still decoded.
void OnWarning(png_structp, png_const_charp) {}

// Everything the read needs across a long jump: plain data only.
struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Set as soon as the picture is allocated, so the caller can free it after a long jump out of
  // the read.
  FIBITMAP* dib = nullptr;
};

// Kept apart from any object with a destructor: libpng leaves through a
// long jump.
bool ReadNarrowed(ReadState* state, std::FILE* stream, int flags) {
  png_structp png = state->png;
  png_infop info = state->info;
  // setjmp answers nonzero when OnError jumps back; the read then ends as a failure.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, stream);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  // What FreeImage reads beyond the pixels must stay with FreeImage.
  if (depth != 16 || (colour & PNG_COLOR_MASK_PALETTE) ||
      png_get_valid(png, info, PNG_INFO_eXIf | PNG_INFO_tRNS)) {
    return false;
  }
  // Stripping to 8 bits keeps the high byte of each sample.
  png_set_strip_16(png);
  // Grey with alpha is widened to RGB so it ends with 4 channels. Plain grey stays at 1 channel.
  if (colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // FreeImage's byte order is B G R when FI_RGBA_RED is 2, so libpng is asked to swap.
  if constexpr (FI_RGBA_RED == 2) png_set_bgr(png);
  double fileGamma = 0;
  // Gamma is corrected only when the file has a gAMA chunk and the flags do not say to ignore it.
  if (!(flags & PNG_IGNOREGAMMA) && png_get_gAMA(png, info, &fileGamma)) {
    png_set_gamma(png, kScreenGamma, fileGamma);
  }
  // Every pass reads all rows. This is 7 passes for an Adam7 file and 1 otherwise.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  // Only 1, 3 or 4 channels map to the 8-, 24- and 32-bit layouts allocated below.
  if (channels != 1 && channels != 3 && channels != 4) return false;
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8 * channels);
  state->dib = dib;
  // The check that libpng's row fits in FreeImage's scan line keeps png_read_row inside the
  // buffer.
  if (!dib || png_get_rowbytes(png, info) > FreeImage_GetLine(dib)) return false;
  if (channels == 1) {
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) {
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    }
  }
  for (int pass = 0; pass < passes; ++pass) {
    // FreeImage keeps its rows bottom-up.
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, FreeImage_GetScanLine(dib, static_cast<int>(height - 1 - y)), nullptr);
    }
  }
  png_read_end(png, nullptr);
  png_uint_32 resolutionX = 0, resolutionY = 0;
  int unit = 0;
  // Resolution is carried only when the unit is metres.
  if (png_get_pHYs(png, info, &resolutionX, &resolutionY, &unit) && unit == PNG_RESOLUTION_METER) {
    FreeImage_SetDotsPerMeterX(dib, resolutionX);
    FreeImage_SetDotsPerMeterY(dib, resolutionY);
  }
  // Four channels mean an alpha channel, so the picture is marked transparent.
  if (channels == 4) FreeImage_SetTransparent(dib, TRUE);
  return true;
}

}  // namespace

bool PngHasWideChannels(const base::RegularFile& file) {
  std::uint8_t depth = 0;
  // A file too short for the depth byte fails the read and counts as not wide.
  return file.IsValid() && file.ReadAt(kBitDepthOffset, &depth, 1) && depth == 16;
}

FIBITMAP* DecodePngNarrowed(std::FILE* stream, int flags) {
  if (!stream) return nullptr;
  ReadState state;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!state.png) return nullptr;
  state.info = png_create_info_struct(state.png);
  const bool read = state.info && ReadNarrowed(&state, stream, flags);
  // libpng's structures are destroyed only after ReadNarrowed has returned, outside the setjmp
  // frame.
  png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
  if (read) return state.dib;
  if (state.dib) FreeImage_Unload(state.dib);
  return nullptr;
}

}  // namespace LM
