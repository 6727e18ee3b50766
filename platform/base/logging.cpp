#include "platform/base/logging.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <mutex>
#include <system_error>

#include "platform/base/path_service.h"
#include "platform/base/utf_string_conversions.h"

namespace logging {
namespace fs = std::filesystem;
namespace {

constexpr const char kLogFileName[] = "debug.log";
constexpr const char kStateSubfolder[] = "LumoImagebox";

std::atomic<int> g_min_level{LOG_INFO};
std::atomic<int> g_vlog_level{0};

// One writer for the whole process. Never destroyed, so that objects torn
// down at exit can still log.
struct Writer {
  std::mutex mutex;
  fs::path chosen_folder;  // set by SetLogFolder
  fs::path path;
  FILE* file = nullptr;
  bool opened = false;  // the choice has been made (possibly for no file)

  void Close() {
    if (file) std::fclose(file);
    file = nullptr;
    opened = false;
    path.clear();
  }
};

Writer& GetWriter() {
  static auto* writer = new Writer;
  return *writer;
}

// Opens for appending without handing the descriptor to child programs.
FILE* OpenForAppend(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, "a");
  if (!stream) ::close(fd);
  return stream;
}

bool CanAppend(const fs::path& file) {
  FILE* stream = OpenForAppend(file);
  if (!stream) return false;
  std::fclose(stream);
  return true;
}

fs::path StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return fs::path(state) / kStateSubfolder;
  const char* home = std::getenv("HOME");
  fs::path home_path;
  if (home && home[0] == '/') {
    home_path = home;
  } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    home_path = entry->pw_dir;
  }
  if (home_path.empty()) return {};
  return home_path / ".local/state" / kStateSubfolder;
}

fs::path FolderFile(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path file = folder / kLogFileName;
  return CanAppend(file) ? file : fs::path();
}

void OpenIfNeeded(Writer& w) {
  if (w.opened) return;
  w.opened = true;
  if (!w.chosen_folder.empty()) {
    w.path = FolderFile(w.chosen_folder);
  } else {
    fs::path program_folder;
    base::PathService::Get(base::DIR_EXE, &program_folder);
    w.path = ChooseLogFile(program_folder);
  }
  if (!w.path.empty()) w.file = OpenForAppend(w.path);
}

const char* SeverityName(LogSeverity severity) {
  switch (severity) {
    case LOG_INFO: return "INFO";
    case LOG_WARNING: return "WARNING";
    case LOG_ERROR: return "ERROR";
    case LOG_FATAL: return "FATAL";
    default: return "VERBOSE";
  }
}

std::string_view BaseName(const char* file) {
  std::string_view name = file ? file : "";
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

void AppendTimestamp(std::ostringstream& out) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  out << std::put_time(&local, "%Y-%m-%d %H:%M:%S") << '.' << std::setw(3)
      << std::setfill('0') << millis << std::setfill(' ');
}

// One message is one line: a line break inside it (say from a value read
// from outside) must not be able to pass for a line of its own.
void AppendOneLine(std::string& line, const std::string& message) {
  for (char c : message) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
}

}  // namespace

void SetMinLogLevel(LogSeverity level) { g_min_level = level; }
LogSeverity GetMinLogLevel() { return g_min_level; }
void SetVlogLevel(int level) { g_vlog_level = level; }
int GetVlogLevel() { return g_vlog_level; }

bool ShouldCreateLogMessage(LogSeverity severity) {
  return severity >= g_min_level || severity >= LOG_FATAL;
}

bool VlogIsOn(int verbose_level) {
  return verbose_level <= g_vlog_level;
}

void SetLogFolder(const fs::path& folder) {
  Writer& w = GetWriter();
  std::lock_guard lock(w.mutex);
  w.Close();
  w.chosen_folder = folder;
}

fs::path GetLogFilePath() {
  Writer& w = GetWriter();
  std::lock_guard lock(w.mutex);
  OpenIfNeeded(w);
  return w.path;
}

fs::path ChooseLogFile(const fs::path& program_folder) {
  if (!program_folder.empty()) {
    fs::path beside = program_folder / kLogFileName;
    if (CanAppend(beside)) return beside;
  }
  fs::path state = StateFolder();
  if (state.empty()) return {};
  std::error_code ec;
  fs::create_directories(state, ec);
  ::chmod(state.c_str(), 0700);
  return FolderFile(state);
}

LogStream& LogStream::operator<<(const wchar_t* text) {
  if (text) out_ << base::WideToUTF8(text);
  return *this;
}
LogStream& LogStream::operator<<(const std::wstring& text) {
  out_ << base::WideToUTF8(text);
  return *this;
}
LogStream& LogStream::operator<<(std::wstring_view text) {
  out_ << base::WideToUTF8(text);
  return *this;
}
LogStream& LogStream::operator<<(wchar_t c) {
  out_ << base::WideToUTF8(std::wstring_view(&c, 1));
  return *this;
}
LogStream& LogStream::operator<<(const fs::path& path) {
  out_ << path.native();
  return *this;
}
LogStream& LogStream::operator<<(std::ostream& (*manip)(std::ostream&)) {
  manip(out_);
  return *this;
}
LogStream& LogStream::operator<<(std::ios_base& (*manip)(std::ios_base&)) {
  manip(out_);
  return *this;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::~LogMessage() {
  try {
    std::ostringstream head;
    head << '[';
    AppendTimestamp(head);
    head << ' ' << ::getpid() << ':' << ::gettid() << ' ' << SeverityName(severity_);
    if (severity_ < 0) head << -severity_;
    head << ' ' << BaseName(file_) << ':' << line_ << "] ";
    std::string text = head.str();
    AppendOneLine(text, stream_.str());
    text += '\n';

    Writer& w = GetWriter();
    std::lock_guard lock(w.mutex);
    OpenIfNeeded(w);
    if (w.file) {
      std::fwrite(text.data(), 1, text.size(), w.file);
      std::fflush(w.file);
    }
    if (!w.file || severity_ >= LOG_ERROR) std::fwrite(text.data(), 1, text.size(), stderr);
  } catch (...) {
    // A line that cannot be formatted is lost; logging never throws.
  }
  if (severity_ >= LOG_FATAL) std::abort();
}

}  // namespace logging
