#pragma once
// Decoding in a helper process. The common formats are decoded in the
// viewer behind the header checks; the rest go through libraries that are
// known to abort or overrun memory on damaged files, so their decode runs in
// the short-lived program Lumodecode, limited in CPU time, address space and
// wall time. A helper that goes over its time says so, one that runs out of
// memory says that; one that dies otherwise took a damaged picture down.

#include <FreeImage.h>

#include <cstddef>
#include <string>

#include "platform/win/os/limited_child.h"
#include "render/shared/image_failure.h"

namespace LM {

// Whether pictures of this format are decoded in the helper process.
bool DecodesInHelper(FREE_IMAGE_FORMAT fif);

struct DecodeHelper {
  std::string program;  // full path of Lumodecode
  win::ChildLimits limits;
};

// Lumodecode beside this library (or the override below), with the limits
// that fit the render library's pixel budget.
DecodeHelper DefaultDecodeHelper();
// Where Lumodecode is when it is not beside the library (test programs);
// empty restores the default.
void SetDecodeHelperProgram(const std::string& program);

// While one lives on a thread, every helper that thread starts is tied to
// `cancel`: cancelling it (from any thread) kills the helper at once, and
// the decode fails with kCancelled. Scopes nest; the innermost holds.
class HelperCancelScope {
 public:
  explicit HelperCancelScope(const win::ChildCancel& cancel);
  ~HelperCancelScope();
  HelperCancelScope(const HelperCancelScope&) = delete;
  HelperCancelScope& operator=(const HelperCancelScope&) = delete;

  // The cancel of the innermost scope on this thread; null outside any.
  static const win::ChildCancel* Current();

 private:
  const win::ChildCancel* outer_;
};

struct IsolatedDecode {
  FIBITMAP* bitmap = nullptr;  // owned by the caller; 32-bit; none for a header-only call
  unsigned width = 0;
  unsigned height = 0;
  ImageFailure failure = ImageFailure::kNone;
};

// What the user is told of a helper's end: none for pixels written.
ImageFailure HelperFailure(const win::ChildOutcome& outcome);

// Decodes the regular file open at `fd` (read from its start) as `fif`. With
// `headerOnly` only the size is read and no bitmap made. A full decode of
// another size than the last header pass of the same picture on this
// thread is refused as damaged: the helper is not trusted with its numbers.
IsolatedDecode DecodeInHelper(int fd, FREE_IMAGE_FORMAT fif, bool headerOnly,
                              const DecodeHelper& helper = DefaultDecodeHelper());

// The same for a picture held in memory (copied into an anonymous file).
IsolatedDecode DecodeBytesInHelper(const void* bytes, std::size_t size, FREE_IMAGE_FORMAT fif,
                                   bool headerOnly,
                                   const DecodeHelper& helper = DefaultDecodeHelper());

}  // namespace LM
