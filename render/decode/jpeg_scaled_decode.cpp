#include "render/decode/jpeg_scaled_decode.h"

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <jerror.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "render/shared/bitmap_turn.h"
#include "render/shared/exif_orientation.h"

namespace LM {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr unsigned kExifMarker = JPEG_APP0 + 1;

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back into DecodeInto. Nothing between the setjmp and a jump owns
// anything that a destructor would free.
struct Decoder {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  std::jmp_buf unwind;
  const JpegReadAt* read = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  std::uint64_t offset = 0;
  ScaledJpegRefusal refusal = ScaledJpegRefusal::kDamaged;
  int orientation = kOrientationUpright;
  JOCTET buffer[kReadChunk];
};

Decoder& Of(j_common_ptr info) { return *static_cast<Decoder*>(info->client_data); }
Decoder& Of(j_decompress_ptr info) { return *static_cast<Decoder*>(info->client_data); }

[[noreturn]] void Unwind(j_common_ptr info) { std::longjmp(Of(info).unwind, 1); }

void Quiet(j_common_ptr, int) {}
void QuietMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  Decoder& decoder = Of(info);
  if (decoder.cancelled && decoder.cancelled->load(std::memory_order_relaxed)) {
    decoder.refusal = ScaledJpegRefusal::kCancelled;
    std::longjmp(decoder.unwind, 1);
  }
  std::size_t got = (*decoder.read)(decoder.offset, decoder.buffer, kReadChunk);
  if (got == 0) {
    // The file ends early: as libjpeg's own readers do, an end marker is
    // made up and the rows not in the file come out grey.
    WARNMS(info, JWRN_JPEG_EOF);
    decoder.buffer[0] = 0xFF;
    decoder.buffer[1] = JPEG_EOI;
    got = 2;
  } else {
    decoder.offset += got;
  }
  decoder.source.next_input_byte = decoder.buffer;
  decoder.source.bytes_in_buffer = got;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  Decoder& decoder = Of(info);
  auto remaining = static_cast<std::size_t>(count);
  while (remaining > decoder.source.bytes_in_buffer) {
    remaining -= decoder.source.bytes_in_buffer;
    decoder.source.bytes_in_buffer = 0;
    FillInput(info);
  }
  decoder.source.next_input_byte += remaining;
  decoder.source.bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

int OrientationOf(j_decompress_ptr info) {
  for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next) {
    if (marker->marker != kExifMarker || marker->data_length < 6 ||
        std::memcmp(marker->data, "Exif\0\0", 6) != 0) {
      continue;
    }
    return ReadTiffOrientation(marker->data + 6, marker->data_length - 6);
  }
  return kOrientationUpright;
}

// Decodes into a new picture; `out` holds it even when the decode unwinds
// part way, so that the caller frees it. Returns the EXIF orientation.
int DecodeInto(Decoder& decoder, int eighths, std::uint64_t maxPixels, FIBITMAP*& out) {
  j_decompress_ptr info = &decoder.info;
  if (setjmp(decoder.unwind)) return -1;
  jpeg_save_markers(info, kExifMarker, 0xFFFF);
  jpeg_read_header(info, TRUE);
  // The saved markers are freed when the decode finishes.
  decoder.orientation = OrientationOf(info);
  // Progressive files keep every coefficient of the full picture while they
  // decode, whatever the scale; greyscale and CMYK are not ours to convert.
  if (info->progressive_mode || info->num_components != 3 ||
      (info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_RGB)) {
    decoder.refusal = ScaledJpegRefusal::kNotScalable;
    return -1;
  }
  info->scale_num = static_cast<unsigned>(eighths);
  info->scale_denom = 8;
  info->out_color_space = JCS_EXT_BGR;  // FreeImage's byte order
  jpeg_calc_output_dimensions(info);
  const std::uint64_t pixels = std::uint64_t{info->output_width} * info->output_height;
  if (pixels == 0 || pixels > maxPixels) {
    decoder.refusal = ScaledJpegRefusal::kOverBudget;
    return -1;
  }
  out = FreeImage_Allocate(static_cast<int>(info->output_width),
                           static_cast<int>(info->output_height), 24);
  if (!out) {
    decoder.refusal = ScaledJpegRefusal::kOutOfMemory;
    return -1;
  }
  jpeg_start_decompress(info);
  const unsigned height = info->output_height;
  while (info->output_scanline < height) {
    // FreeImage keeps its rows bottom up.
    JSAMPROW row = FreeImage_GetScanLine(out, static_cast<int>(height - 1 - info->output_scanline));
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return decoder.orientation;
}

}  // namespace

int ScaledJpegSide(int side, int eighths) {
  // libjpeg rounds a scaled side up.
  return static_cast<int>((std::int64_t{side} * eighths + 7) / 8);
}

int EighthsCoveringZoom(double zoom) {
  if (!(zoom > 0)) return 1;
  const int eighths = static_cast<int>(std::ceil(zoom * 8.0 - 1e-6));
  return eighths < 1 ? 1 : eighths > 8 ? 8 : eighths;
}

ScaledJpeg DecodeJpegScaled(const JpegReadAt& read, int eighths, std::uint64_t maxPixels,
                            const std::atomic<bool>* cancelled) {
  if (eighths < 1 || eighths > 8 || !read) return {nullptr, ScaledJpegRefusal::kNotScalable};
  auto decoder = std::make_unique<Decoder>();
  decoder->read = &read;
  decoder->cancelled = cancelled;
  decoder->info.err = jpeg_std_error(&decoder->errors);
  decoder->errors.error_exit = &Unwind;
  decoder->errors.emit_message = &Quiet;
  decoder->errors.output_message = &QuietMessage;
  jpeg_create_decompress(&decoder->info);
  decoder->info.client_data = decoder.get();
  decoder->source.init_source = &InitSource;
  decoder->source.fill_input_buffer = &FillInput;
  decoder->source.skip_input_data = &SkipInput;
  decoder->source.resync_to_restart = &jpeg_resync_to_restart;
  decoder->source.term_source = &TermSource;
  decoder->source.bytes_in_buffer = 0;
  decoder->source.next_input_byte = nullptr;
  decoder->info.src = &decoder->source;

  FIBITMAP* picture = nullptr;
  const int orientation = DecodeInto(*decoder, eighths, maxPixels, picture);
  const ScaledJpegRefusal refusal = decoder->refusal;
  jpeg_destroy_decompress(&decoder->info);
  if (orientation < 0) {
    if (picture) FreeImage_Unload(picture);
    return {nullptr, refusal};
  }
  if (orientation != kOrientationUpright) {
    FIBITMAP* upright = TurnedCopy(picture, StepsOfOrientation(orientation));
    FreeImage_Unload(picture);
    if (!upright) return {nullptr, ScaledJpegRefusal::kOutOfMemory};
    picture = upright;
  }
  return {picture, ScaledJpegRefusal::kNone};
}

const char* ScaledJpegRefusalLogText(ScaledJpegRefusal refusal) {
  switch (refusal) {
    case ScaledJpegRefusal::kNone: return "decoded";
    case ScaledJpegRefusal::kNotScalable: return "not a colour baseline JPEG";
    case ScaledJpegRefusal::kDamaged: return "damaged";
    case ScaledJpegRefusal::kOverBudget: return "over the pixel budget";
    case ScaledJpegRefusal::kOutOfMemory: return "out of memory";
    case ScaledJpegRefusal::kCancelled: return "cancelled";
  }
  return "unknown";
}

}  // namespace LM
