#pragma once
// libtiff reading a picture through our own reads, on every road that hands
// a TIFF page to libtiff itself (the view's and the decode helper's grey and
// float colour pages, the thumbnailer's two-sample and reduced pages). The
// file is read by position, never mapped nor written; libtiff never sees a file that does not start as
// a TIFF; no single allocation of libtiff's own (a directory's arrays, a
// codec's state, a strip's bytes) may pass the road's bound, which a
// hostile count would ask for; and its complaints go where the road wants
// them.

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>

#include "platform/picture_header/header_bytes.h"

namespace LM {

enum class TiffComplaints {
  kToHandlers,  // libtiff's process-wide handlers (the render library logs them)
  kQuiet,       // dropped: the road says why the picture failed itself
  kCounted,     // errors counted (errors()), warnings dropped: a road that
                // refuses a page libtiff could not read whole
};

class TiffClient {
 public:
  // Reads through bounded windows of `in`, which must outlive the client;
  // `mostAllocation` bounds each allocation of libtiff's own, in bytes.
  TiffClient(HeaderBytes& in, TiffComplaints complaints, std::int64_t mostAllocation);
  // Reads the descriptor by position (its own offset is left alone); `size`
  // is the file's size as the caller found it.
  TiffClient(int fd, std::uint64_t size, TiffComplaints complaints, std::int64_t mostAllocation);
  ~TiffClient();
  TiffClient(const TiffClient&) = delete;
  TiffClient& operator=(const TiffClient&) = delete;

  // The open file; null when libtiff refused it.
  TIFF* get() const { return tiff_; }
  explicit operator bool() const { return tiff_ != nullptr; }
  // libtiff's errors so far, when they are counted.
  int errors() const { return errors_; }

 private:
  void Open(TiffComplaints complaints, std::int64_t mostAllocation);
  static tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t count);
  static toff_t SeekProc(thandle_t handle, toff_t offset, int whence);
  static toff_t SizeProc(thandle_t handle);
  static int CountError(TIFF*, void* client, const char*, const char*, va_list);

  HeaderBytes* in_ = nullptr;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  int errors_ = 0;
  TIFF* tiff_ = nullptr;
};

}  // namespace LM
