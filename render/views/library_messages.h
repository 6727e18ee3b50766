#pragma once
// What the decoding libraries say on their own: libtiff's warnings and
// errors, FreeImage's output message (which carries libpng's, libjpeg's and
// the other plug-ins' complaints) and Qt's image readers. Left alone they
// print to the terminal, a line for every damaged tag of every picture read
// ahead. While a render factory lives they go to the debug log instead, at
// most kBurst lines a minute, so one damaged file cannot fill it; the count
// of the lines left out is logged when the next minute starts.

#include <cstdint>
#include <mutex>
#include <string>

namespace LM {

class LibraryMessageLimiter {
 public:
  static constexpr int kBurst = 20;
  static constexpr std::int64_t kWindowMs = 60 * 1000;

  // Whether a message arriving at `nowMs` (a steady clock) is written.
  // `*droppedBefore` receives the number of messages left out in the
  // window that has just closed (0 when none), to be logged before it.
  bool Allow(std::int64_t nowMs, int* droppedBefore);

 private:
  std::mutex mutex_;
  bool started_ = false;
  std::int64_t windowStart_ = 0;
  int written_ = 0;
  int dropped_ = 0;
};

// Writes `text` from `library` to the debug log through the process's
// limiter, as a warning (errors of a library about one picture are not the
// program's errors, and ERROR lines would reach the terminal again).
void LogLibraryMessage(const char* library, const std::string& text);

// Points the libraries' handlers at LogLibraryMessage. Counted: the first
// call installs, the matching last RemoveLibraryMessageHandlers puts the
// previous handlers back, so nothing points into this library once it is
// unloaded.
void InstallLibraryMessageHandlers();
void RemoveLibraryMessageHandlers();

// How many JPEG decodes on this thread met the end of their file before the
// end of their picture (libjpeg's "premature end" warning, which FreeImage
// passes on while the handlers are installed). libjpeg makes up the rest of
// such a picture in grey; a loader compares the count before and after its
// decode and refuses the picture as damaged rather than show it so.
int JpegEndedEarlyCount();

// How many errors libtiff reported on this thread about a page's pixels
// (tiff_read_errors.h): a strip or tile it could not read or decode. FreeImage shows such a page all the same,
// the missing rows black; a loader compares the count before and after its
// decode and refuses the TIFF as damaged rather than show it so.
int TiffReadErrorCount();

}  // namespace LM
