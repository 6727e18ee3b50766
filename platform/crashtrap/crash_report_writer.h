#pragma once
// Composing and writing a crash file from inside a signal handler: fixed
// buffers, no allocation, no locale, no stdio; only open, write, read, close
// and the clock, which are async-signal-safe.

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

namespace LM::crashtrap {

// Text built in a fixed buffer; what does not fit is dropped.
class CSignalSafeText {
 public:
  CSignalSafeText(char* buffer, size_t capacity);

  CSignalSafeText& Add(const char* text);
  CSignalSafeText& AddDecimal(int64_t value);
  CSignalSafeText& AddHex(uint64_t value);  // "0x" and 16 digits
  // "YYYY-MM-DD HH:MM:SS" for seconds since 1970 (UTC); compact drops the
  // separators but one: "YYYYMMDD-HHMMSS".
  CSignalSafeText& AddUtcTime(int64_t seconds, bool compact);

  const char* c_str() const { return buffer_; }
  size_t size() const { return length_; }

 private:
  void Put(char c);

  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

// The signal's name ("SIGSEGV"), or "signal" for one outside the fatal set.
const char* FatalSignalName(int signal);

// Creates "<folder><version>_<pid>_<YYYYMMDD-HHMMSS>.dmp" (a "-<n>" before
// ".dmp" when the name is taken) and writes the report. folder ends with "/".
// False when no file could be created.
bool WriteCrashReport(const char* folder, const char* version, int signal,
                      const siginfo_t* info, const void* context);

}  // namespace LM::crashtrap
