#include "render/output/jxr_encode.h"

#include <JXRGlue.h>

#include <cstring>
#include <new>

namespace LM {

namespace {

// A stream of the library's kind over a growing byte vector: the encoder
// goes back to fill in sizes and offsets once it knows them, so it is
// written at any position, not only appended to.
struct VectorStream {
  WMPStream stream{};
  std::vector<std::uint8_t>* bytes = nullptr;
  std::size_t position = 0;
  bool closed = false;
};

VectorStream* Of(WMPStream* stream) { return static_cast<VectorStream*>(stream->state.pvObj); }

ERR StreamClose(WMPStream** stream) {
  if (stream && *stream) Of(*stream)->closed = true;
  if (stream) *stream = nullptr;
  return WMP_errSuccess;
}

Bool StreamEnd(WMPStream* stream) { return Of(stream)->position >= Of(stream)->bytes->size(); }

ERR StreamRead(WMPStream* stream, void* out, std::size_t count) {
  VectorStream* self = Of(stream);
  if (self->position > self->bytes->size() || count > self->bytes->size() - self->position) return WMP_errFileIO;
  std::memcpy(out, self->bytes->data() + self->position, count);
  self->position += count;
  return WMP_errSuccess;
}

ERR StreamWrite(WMPStream* stream, const void* in, std::size_t count) {
  VectorStream* self = Of(stream);
  try {
    if (self->bytes->size() < self->position + count) self->bytes->resize(self->position + count);
  } catch (const std::bad_alloc&) {
    return WMP_errOutOfMemory;
  }
  if (count > 0) std::memcpy(self->bytes->data() + self->position, in, count);
  self->position += count;
  return WMP_errSuccess;
}

ERR StreamSetPosition(WMPStream* stream, std::size_t position) {
  Of(stream)->position = position;
  return WMP_errSuccess;
}

ERR StreamGetPosition(WMPStream* stream, std::size_t* position) {
  *position = Of(stream)->position;
  return WMP_errSuccess;
}

}  // namespace

bool EncodeJxr(const std::uint8_t* rows, std::size_t stride, std::uint32_t width, std::uint32_t height,
               bool alpha, std::vector<std::uint8_t>* file) {
  if (!rows || !file || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  file->clear();
  VectorStream out;
  out.bytes = file;
  out.stream.state.pvObj = &out;
  out.stream.fMem = FALSE;
  out.stream.Close = StreamClose;
  out.stream.EOS = StreamEnd;
  out.stream.Read = StreamRead;
  out.stream.Write = StreamWrite;
  out.stream.SetPos = StreamSetPosition;
  out.stream.GetPos = StreamGetPosition;

  PKImageEncode* encoder = nullptr;
  if (PKImageEncode_Create_WMP(&encoder) != WMP_errSuccess || !encoder) return false;
  // Lossless, as the reference encoder's "-q 1": a save keeps every pixel.
  CWMIStrCodecParam parameters{};
  parameters.bVerbose = FALSE;
  parameters.cfColorFormat = YUV_444;
  parameters.bdBitDepth = BD_LONG;
  parameters.bfBitstreamFormat = SPATIAL;
  parameters.bProgressiveMode = TRUE;
  parameters.olOverlap = OL_ONE;
  parameters.cNumOfSliceMinus1H = 0;
  parameters.cNumOfSliceMinus1V = 0;
  parameters.sbSubband = SB_ALL;
  parameters.uAlphaMode = alpha ? 2 : 0;
  parameters.uiDefaultQPIndex = 1;
  parameters.uiDefaultQPIndexAlpha = 1;
  // The library reads the rows and writes none of them.
  auto* pixels = const_cast<std::uint8_t*>(rows);
  const bool encoded =
      encoder->Initialize(encoder, &out.stream, &parameters, sizeof parameters) == WMP_errSuccess &&
      encoder->SetPixelFormat(encoder, alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR) ==
          WMP_errSuccess &&
      encoder->SetSize(encoder, static_cast<I32>(width), static_cast<I32>(height)) == WMP_errSuccess &&
      encoder->SetResolution(encoder, 96.0f, 96.0f) == WMP_errSuccess &&
      encoder->WritePixels(encoder, height, pixels, static_cast<U32>(stride)) == WMP_errSuccess;
  // Its release closes the stream it was given, which holds nothing of its own.
  encoder->Release(&encoder);
  if (!encoded) file->clear();
  return encoded && !file->empty();
}

}  // namespace LM
