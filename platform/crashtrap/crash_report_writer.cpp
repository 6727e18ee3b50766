/*
 * Builds report text in caller-supplied fixed buffers through CSignalSafeText, whose chained Add
 * calls drop whatever no longer fits, and writes it with raw system calls. WriteCrashReport reads
 * the clock once, creates an exclusive "<name>.dmp.part" file, writes the header lines and a copy
 * of /proc/self/maps into it, then hard-links it to a free ".dmp" name and removes the part name.
 */
#include "platform/crashtrap/crash_report_writer.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>

namespace LM::crashtrap {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  // Subtracting one less than the divisor makes the truncating division round down for negative
  // days, so dayOfEra is never negative.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

void AddTwoDigits(CSignalSafeText& text, int value) {
  char digits[3] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10), 0};
  text.Add(digits);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    // Interrupted writes are retried; a zero-byte write counts as failure so the loop cannot spin.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

void CopyFileInto(int fd, const char* path) {
  int source = open(path, O_RDONLY | O_CLOEXEC);
  if (source < 0) return;
  char chunk[4096];
  for (;;) {
    ssize_t got = read(source, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // Stops at end of file, on a read error or on a failed write, keeping whatever was copied so
    // far.
    if (got <= 0 || !WriteAll(fd, chunk, static_cast<size_t>(got))) break;
  }
  close(source);
}

void AddRegisters(CSignalSafeText& text, const void* context) {
  if (!context) return;
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  text.Add("ip: ").AddHex(static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP])).Add("\n");
  text.Add("sp: ").AddHex(static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP])).Add("\n");
#elif defined(__aarch64__)
  text.Add("ip: ").AddHex(static_cast<uint64_t>(uc->uc_mcontext.pc)).Add("\n");
  text.Add("sp: ").AddHex(static_cast<uint64_t>(uc->uc_mcontext.sp)).Add("\n");
#else
  (void)uc;
#endif
}

}  // namespace

CSignalSafeText::CSignalSafeText(char* buffer, size_t capacity)
    : buffer_(buffer), capacity_(capacity) {
  if (capacity_ > 0) buffer_[0] = '\0';
}

void CSignalSafeText::Put(char c) {
  // One byte stays reserved for the terminator, so capacity 8 holds 7 characters; a zero capacity
  // writes nothing, not even the terminator.
  if (length_ + 1 >= capacity_) return;
  buffer_[length_++] = c;
  buffer_[length_] = '\0';
}

CSignalSafeText& CSignalSafeText::Add(const char* text) {
  while (text && *text) Put(*text++);
  return *this;
}

CSignalSafeText& CSignalSafeText::AddDecimal(int64_t value) {
  char digits[24];
  int count = 0;
  // Negating in unsigned arithmetic gives the magnitude of INT64_MIN, which int64_t itself cannot
  // hold.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) Put('-');
  while (count > 0) Put(digits[--count]);
  return *this;
}

CSignalSafeText& CSignalSafeText::AddHex(uint64_t value) {
  Add("0x");
  // Always 16 digits, zero-padded: 255 prints as 0x00000000000000ff.
  for (int shift = 60; shift >= 0; shift -= 4) Put("0123456789abcdef"[(value >> shift) & 0xF]);
  return *this;
}

CSignalSafeText& CSignalSafeText::AddUtcTime(int64_t seconds, bool compact) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so a negative time moves to the previous day with a
  // non-negative remainder: -1 gives day -1 and 86399 seconds, i.e. 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  AddDecimal(year);
  if (!compact) Add("-");
  AddTwoDigits(*this, month);
  if (!compact) Add("-");
  AddTwoDigits(*this, day);
  Add(compact ? "-" : " ");
  AddTwoDigits(*this, static_cast<int>(rest / 3600));
  if (!compact) Add(":");
  AddTwoDigits(*this, static_cast<int>(rest / 60 % 60));
  if (!compact) Add(":");
  AddTwoDigits(*this, static_cast<int>(rest % 60));
  return *this;
}

const char* FatalSignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

bool WriteCrashReport(const char* folder, const char* version, int signal,
                      const siginfo_t* info, const void* context) {
  if (!folder || !*folder) return false;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t pid = getpid();

  // The report is written under "<name>.part" and published by a hard
  // link only when complete, so a reader never takes a half-written report;
  // link never replaces a report already there.
  char partBuffer[4200];
  int fd = -1;
  // Up to ten part names are tried, adding "-1" to "-9" after the first; O_EXCL with O_NOFOLLOW
  // never opens an existing file or a link, and any error but EEXIST gives up at once.
  for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
    CSignalSafeText part(partBuffer, sizeof partBuffer);
    part.Add(folder).Add(version).Add("_").AddDecimal(pid).Add("_");
    part.AddUtcTime(now.tv_sec, true);
    if (attempt > 0) part.Add("-").AddDecimal(attempt);
    part.Add(".dmp.part");
    fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  char reportBuffer[1024];
  CSignalSafeText report(reportBuffer, sizeof reportBuffer);
  report.Add("Lumo crash report\nversion: ").Add(version).Add("\n");
  report.Add("pid: ").AddDecimal(pid).Add("\n");
  report.Add("thread: ").AddDecimal(static_cast<int64_t>(syscall(SYS_gettid))).Add("\n");
  report.Add("time: ").AddUtcTime(now.tv_sec, false).Add(" UTC\n");
  report.Add("signal: ").AddDecimal(signal).Add(" ").Add(FatalSignalName(signal)).Add("\n");
  if (info) {
    report.Add("code: ").AddDecimal(info->si_code).Add("\n");
    report.Add("address: ").AddHex(reinterpret_cast<uint64_t>(info->si_addr)).Add("\n");
  }
  AddRegisters(report, context);
  report.Add("\nmaps:\n");
  // The outcome of these writes does not decide publishing; the file is linked with whatever got
  // written.
  WriteAll(fd, report.c_str(), report.size());
  CopyFileInto(fd, "/proc/self/maps");
  close(fd);

  bool published = false;
  char pathBuffer[4200];
  // The same ten names are tried with ".dmp"; link fails with EEXIST rather than replace a report,
  // moving on to the next suffix, while any other error stops the loop.
  for (int attempt = 0; attempt < 10 && !published; ++attempt) {
    CSignalSafeText path(pathBuffer, sizeof pathBuffer);
    path.Add(folder).Add(version).Add("_").AddDecimal(pid).Add("_");
    path.AddUtcTime(now.tv_sec, true);
    if (attempt > 0) path.Add("-").AddDecimal(attempt);
    path.Add(".dmp");
    if (link(partBuffer, path.c_str()) == 0) {
      published = true;
    } else if (errno != EEXIST) {
      break;
    }
  }
  // The part name is removed either way; a published report lives on under its linked name.
  unlink(partBuffer);
  return published;
}

}  // namespace LM::crashtrap
