#include "render/turns/jpeg_restart_interval.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "platform/picture_header/byte_order.h"
#include "platform/picture_header/jpeg_segments.h"

namespace LM {

namespace {

constexpr unsigned kDefineRestartInterval = 0xDD;

// libjpeg reports an error by calling error_exit, which must not return:
// it unwinds to the setjmp below. The manager is the struct's first member.
struct Unwinding {
  jpeg_error_mgr manager;
  std::jmp_buf unwind;
};

[[noreturn]] void Unwind(j_common_ptr info) { std::longjmp(reinterpret_cast<Unwinding*>(info->err)->unwind, 1); }
void Quiet(j_common_ptr) {}

// Markers the library writes itself from the copied parameters.
bool WrittenByLibrary(const jpeg_compress_struct& out, const jpeg_marker_struct& m) {
  const auto starts = [&m](const char* name) {
    return m.data_length >= 5 && std::memcmp(m.data, name, 5) == 0;
  };
  return (out.write_JFIF_header && m.marker == JPEG_APP0 && starts("JFIF\0")) ||
         (out.write_Adobe_marker && m.marker == JPEG_APP0 + 14 && starts("Adobe"));
}

}  // namespace

unsigned JpegRestartInterval(std::string_view jpeg) {
  const auto segments = JpegHeaderSegments(jpeg);
  if (!segments) return 0;
  for (const JpegSegment& s : *segments) {
    if (s.type == kDefineRestartInterval && s.size >= 2) return Be16(jpeg.data() + s.payload);
  }
  return 0;
}

std::optional<std::string> WithJpegRestartInterval(std::string_view jpeg, unsigned interval) {
  if (jpeg.empty() || interval > 0xFFFF) return std::nullopt;
  Unwinding errors{};
  jpeg_decompress_struct in{};
  jpeg_compress_struct out{};
  in.err = out.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = &Unwind;
  errors.manager.output_message = &Quiet;
  unsigned char* written = nullptr;
  unsigned long writtenSize = 0;
  jpeg_create_decompress(&in);
  jpeg_create_compress(&out);
  // Nothing below holds a C++ object across the jump: what libjpeg
  // allocated is freed by the destroys, the written bytes by free().
  if (setjmp(errors.unwind)) {
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    std::free(written);
    return std::nullopt;
  }
  jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_save_markers(&in, JPEG_COM, 0xFFFF);
  for (int app = 0; app < 16; ++app) jpeg_save_markers(&in, JPEG_APP0 + app, 0xFFFF);
  jpeg_read_header(&in, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  jpeg_copy_critical_parameters(&in, &out);
  // No header the file did not have.
  out.write_JFIF_header = in.saw_JFIF_marker;
  out.write_Adobe_marker = in.saw_Adobe_marker;
  if (in.progressive_mode) jpeg_simple_progression(&out);
  out.optimize_coding = TRUE;
  out.restart_interval = interval;
  jpeg_mem_dest(&out, &written, &writtenSize);
  jpeg_write_coefficients(&out, coefficients);
  for (jpeg_saved_marker_ptr m = in.marker_list; m; m = m->next) {
    if (!WrittenByLibrary(out, *m)) jpeg_write_marker(&out, m->marker, m->data, m->data_length);
  }
  jpeg_finish_compress(&out);
  jpeg_finish_decompress(&in);
  std::string result(reinterpret_cast<const char*>(written), writtenSize);
  jpeg_destroy_compress(&out);
  jpeg_destroy_decompress(&in);
  std::free(written);
  return result;
}

}  // namespace LM
