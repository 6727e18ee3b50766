#pragma once
// Diagnostics: LOG(INFO|WARNING|ERROR|FATAL) << ... writes one line with the
// time, the level, the source file and line to "debug.log". The file sits
// beside the program when that folder takes it, else in
// $XDG_STATE_HOME/LumoImagebox/ (default ~/.local/state). Wide text streams
// as UTF-8. LOG(FATAL) ends the process after writing its line, so it belongs
// only on paths our own code controls, never on a path bad input can reach.

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace logging {

using LogSeverity = int;
constexpr LogSeverity LOG_INFO = 0;
constexpr LogSeverity LOG_WARNING = 1;
constexpr LogSeverity LOG_ERROR = 2;
constexpr LogSeverity LOG_FATAL = 3;
// VLOG(n) logs at severity -n.

// Lines below this severity are not written (default LOG_INFO).
void SetMinLogLevel(LogSeverity level);
LogSeverity GetMinLogLevel();
// VLOG(n) is written when n <= the verbose level (default 0: none),
// whatever the minimum level.
void SetVlogLevel(int level);
int GetVlogLevel();

bool ShouldCreateLogMessage(LogSeverity severity);
bool VlogIsOn(int verbose_level);

// Makes `folder`/debug.log the log file from the next line on; an empty
// folder goes back to the default choice. For tests and tools.
void SetLogFolder(const std::filesystem::path& folder);
// The file lines go to now; empty when no folder took the file.
std::filesystem::path GetLogFilePath();
// The default choice for a program living in `program_folder`: its
// debug.log when a file can be written there, else the per-user state
// folder's; empty when neither can be written.
std::filesystem::path ChooseLogFile(const std::filesystem::path& program_folder);

// The stream behind LOG(). Narrow text passes through as given (UTF-8);
// wide text and paths are converted to UTF-8.
class LogStream {
 public:
  template <typename T>
  LogStream& operator<<(const T& value) {
    out_ << value;
    return *this;
  }
  LogStream& operator<<(const wchar_t* text);
  LogStream& operator<<(const std::wstring& text);
  LogStream& operator<<(std::wstring_view text);
  LogStream& operator<<(wchar_t c);
  LogStream& operator<<(const std::filesystem::path& path);
  LogStream& operator<<(std::ostream& (*manip)(std::ostream&));
  LogStream& operator<<(std::ios_base& (*manip)(std::ios_base&));

  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  LogStream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  LogStream stream_;
};

// Lets the conditional in LAZY_STREAM have void on both branches.
struct LogMessageVoidify {
  void operator&(LogStream&) {}
};

}  // namespace logging

// Every use of `severity` below is pasted (##), never handed on to another
// macro, so LOG(ERROR) still works where some header defines ERROR.
#define LUMO_LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : ::logging::LogMessageVoidify() & (stream)

#define LOG_IS_ON(severity) (::logging::ShouldCreateLogMessage(::logging::LOG_##severity))

#define LOG(severity)                                                                   \
  LUMO_LAZY_STREAM(                                                                     \
      ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream(), \
      ::logging::ShouldCreateLogMessage(::logging::LOG_##severity))

#define LOG_IF(severity, condition)                                                     \
  LUMO_LAZY_STREAM(                                                                     \
      ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream(), \
      ::logging::ShouldCreateLogMessage(::logging::LOG_##severity) && (condition))

#define VLOG(verbose_level)                                                               \
  LUMO_LAZY_STREAM(::logging::LogMessage(__FILE__, __LINE__, -(verbose_level)).stream(), \
                   ::logging::VlogIsOn(verbose_level))

// Debug-build lines; in release builds the arguments still compile but never run.
#ifdef NDEBUG
#define LUMO_DLOG_ENABLED false
#else
#define LUMO_DLOG_ENABLED true
#endif

#define DLOG(severity)                                                                  \
  LUMO_LAZY_STREAM(                                                                     \
      ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream(), \
      LUMO_DLOG_ENABLED && ::logging::ShouldCreateLogMessage(::logging::LOG_##severity))

#define DLOG_IF(severity, condition)                                                    \
  LUMO_LAZY_STREAM(                                                                     \
      ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream(), \
      LUMO_DLOG_ENABLED && ::logging::ShouldCreateLogMessage(::logging::LOG_##severity) && \
          (condition))
