/*
 * Lets libtiff open a TIFF through this client's own reads, either from a HeaderBytes window or
 * from a descriptor read by position. Open checks the sniffed format, sets error handlers for the
 * complaints mode and bounds libtiff's single allocations. It then hands libtiff the static procs
 * below, each of which finds the client through the handle and moves its shared position_.
 */
#include "platform/picture_file/tiff_client.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/picture_header/file_budget.h"

namespace LM {

namespace {

// Writing fails and mapping is never offered, so the file is only ever read.
tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return -1; }
int NoClose(thandle_t) { return 0; }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}
// Returning 1 marks the message as handled, so libtiff passes it no further.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TiffClient::TiffClient(HeaderBytes& in, TiffComplaints complaints, std::int64_t mostAllocation)
    : in_(&in), size_(in.Size()) {
  Open(complaints, mostAllocation);
}

TiffClient::TiffClient(int fd, std::uint64_t size, TiffComplaints complaints, std::int64_t mostAllocation)
    : fd_(fd), size_(size) {
  Open(complaints, mostAllocation);
}

TiffClient::~TiffClient() {
  if (tiff_) TIFFClose(tiff_);
}

void TiffClient::Open(TiffComplaints complaints, std::int64_t mostAllocation) {
  DescriptorHeaderBytes descriptor(fd_, size_);
  // A file that is not a TIFF leaves tiff_ null. The descriptor is read only when there is no
  // HeaderBytes.
  if (SniffHeaderFormat(in_ ? *in_ : descriptor) != HeaderFormat::kTiff) return;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return;
  // kToHandlers sets no handler, so libtiff's process-wide handlers report.
  if (complaints == TiffComplaints::kQuiet) {
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  } else if (complaints == TiffComplaints::kCounted) {
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(mostAllocation));
  position_ = 0;
  tiff_ = TIFFClientOpenExt("picture", "rm", this, ReadProc, NoWrite, SeekProc, NoClose, SizeProc, NoMap,
                            NoUnmap, options);
  TIFFOpenOptionsFree(options);
}

tmsize_t TiffClient::ReadProc(thandle_t handle, void* out, tmsize_t count) {
  auto* self = static_cast<TiffClient*>(handle);
  // A read at or past the end returns 0 bytes. A window cut short by the end returns what it
  // holds, and position_ moves by that much.
  if (count <= 0 || self->position_ >= self->size_) return 0;
  std::size_t got = 0;
  if (self->in_) {
    base::ByteReader bytes = self->in_->At(self->position_, static_cast<std::size_t>(count));
    got = bytes.size();
    if (got > 0) std::memcpy(out, bytes.current(), got);
  } else {
    got = ReadAtOffset(self->fd_, out, static_cast<std::size_t>(count), self->position_);
  }
  self->position_ += got;
  return static_cast<tmsize_t>(got);
}

toff_t TiffClient::SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* self = static_cast<TiffClient*>(handle);
  const std::uint64_t base = whence == SEEK_CUR ? self->position_ : whence == SEEK_END ? self->size_ : 0;
  // An offset that would pass the largest position fails with -1 and leaves position_ unchanged. A
  // position past size_ is allowed, and reads there then give 0 bytes.
  if (offset > std::numeric_limits<std::uint64_t>::max() - base) return static_cast<toff_t>(-1);
  self->position_ = base + offset;
  return self->position_;
}

int TiffClient::CountError(TIFF*, void* client, const char*, const char*, va_list) {
  ++static_cast<TiffClient*>(client)->errors_;
  return 1;
}

toff_t TiffClient::SizeProc(thandle_t handle) { return static_cast<TiffClient*>(handle)->size_; }

}  // namespace LM
