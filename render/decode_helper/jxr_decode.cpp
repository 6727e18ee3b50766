#include "render/decode_helper/jxr_decode.h"

#include <JXRGlue.h>

#include <cstring>
#include <new>

namespace LM {

namespace {

// How one of the pixel formats handed on lays out a pixel.
struct JxrLayout {
  const PKPixelFormatGUID* format;
  unsigned bytes;          // a pixel
  int red, green, blue;    // byte of each; grey has all three at 0
  int alpha;               // -1: opaque
};

const JxrLayout kJxrLayouts[] = {
    {&GUID_PKPixelFormat24bppBGR, 3, 2, 1, 0, -1},  {&GUID_PKPixelFormat24bppRGB, 3, 0, 1, 2, -1},
    {&GUID_PKPixelFormat32bppBGR, 4, 2, 1, 0, -1},  {&GUID_PKPixelFormat32bppRGB, 4, 0, 1, 2, -1},
    {&GUID_PKPixelFormat32bppBGRA, 4, 2, 1, 0, 3},  {&GUID_PKPixelFormat32bppRGBA, 4, 0, 1, 2, 3},
    {&GUID_PKPixelFormat8bppGray, 1, 0, 0, 0, -1},
};

const JxrLayout* LayoutOf(const PKPixelFormatGUID& format) {
  for (const JxrLayout& layout : kJxrLayouts) {
    if (std::memcmp(layout.format, &format, sizeof format) == 0) return &layout;
  }
  return nullptr;
}

// The library's objects, released on every way out.
struct JxrSession {
  WMPStream* stream = nullptr;
  PKImageDecode* decoder = nullptr;
  ~JxrSession() {
    // A decoder given its stream leaves the stream to its caller.
    if (decoder) PKImageDecode_Release(&decoder);
    if (stream) stream->Close(&stream);
  }
};

}  // namespace

JxrPixels DecodeJxr(const std::uint8_t* data, std::size_t size) {
  JxrPixels out;
  JxrSession session;
  // The library reads the bytes where they are and writes none of them.
  if (CreateWS_Memory(&session.stream, const_cast<std::uint8_t*>(data), size) != WMP_errSuccess ||
      PKImageDecode_Create_WMP(&session.decoder) != WMP_errSuccess) {
    out.outcome = JxrOutcome::kOutOfMemory;
    return out;
  }
  if (session.decoder->Initialize(session.decoder, session.stream) != WMP_errSuccess) return out;
  I32 width = 0, height = 0;
  PKPixelFormatGUID format{};
  if (session.decoder->GetSize(session.decoder, &width, &height) != WMP_errSuccess || width <= 0 ||
      height <= 0 || session.decoder->GetPixelFormat(session.decoder, &format) != WMP_errSuccess) {
    return out;
  }
  const JxrLayout* layout = LayoutOf(format);
  if (!layout) {
    out.outcome = JxrOutcome::kUnsupported;
    return out;
  }
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  // The library writes whole macroblocks of 16 rows and columns: its rows
  // are given room for them.
  const std::size_t stride = ((w + 15) / 16 * 16 * layout->bytes + 15) / 16 * 16;
  std::vector<std::uint8_t> stored;
  try {
    stored.resize(stride * ((h + 15) / 16 * 16));
    out.bgra.resize(w * h * 4);
  } catch (const std::bad_alloc&) {
    out.outcome = JxrOutcome::kOutOfMemory;
    return out;
  }
  const PKRect whole{0, 0, width, height};
  if (session.decoder->Copy(session.decoder, &whole, stored.data(), static_cast<U32>(stride)) != WMP_errSuccess) {
    out.bgra.clear();
    return out;
  }
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* in = stored.data() + y * stride;
    std::uint8_t* row = out.bgra.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x, in += layout->bytes, row += 4) {
      row[0] = in[layout->blue];
      row[1] = in[layout->green];
      row[2] = in[layout->red];
      row[3] = layout->alpha < 0 ? 0xFF : in[layout->alpha];
    }
  }
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.outcome = JxrOutcome::kDecoded;
  return out;
}

}  // namespace LM
