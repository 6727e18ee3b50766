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
#include <string_view>
#include <system_error>

#include "platform/base/path_service.h"
#include "platform/base/utf_string_conversions.h"
#include "platform/win/os/diagnostic_line.h"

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

// The lines of the OS layer below (which links no Qt) come here once this
// file is part of a program.
void WriteOsLayerLine(std::string_view line) { LOG(WARNING) << line; }
[[maybe_unused]] const bool g_os_layer_lines =
    (LM::win::SetDiagnosticWriter(&WriteOsLayerLine), true);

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

// The length of the well-formed UTF-8 sequence at text[at] (shortest form,
// no surrogates, at most U+10FFFF); 0 when the bytes there are none.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  // U+0080 to U+009F are control characters too.
  if (lead == 0xC2 && byte(1) <= 0x9F) return 0;
  return length;
}

void AppendEscapedByte(std::string& line, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  line += "\\x";
  line += kHex[c >> 4];
  line += kHex[c & 0xF];
}

// One message is one line of UTF-8 text: a line break inside it (say from a
// value read from outside) must not be able to pass for a line of its own,
// and bytes that are no text (a server's answer, a name on disk that is not
// UTF-8, control characters) are written as \xNN, so the log stays readable
// as text whatever reached it.
void AppendOneLine(std::string& line, std::string_view message) {
  for (size_t i = 0; i < message.size();) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    if (c == '\n') {
      line += "\\n";
      ++i;
      continue;
    }
    if (c == '\r') {
      line += "\\r";
      ++i;
      continue;
    }
    // A backslash is written escaped too, so that every \xNN in the log
    // stands for one byte and the bytes of a name can be read back exactly.
    const size_t length = c < 0x20 || c == 0x7F || c == '\\' ? 0 : Utf8SequenceLength(message, i);
    if (length == 0) {
      AppendEscapedByte(line, c);
      ++i;
      continue;
    }
    line.append(message, i, length);
    i += length;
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

namespace {

// Wide text as the bytes it stands for: a name that is not UTF-8 carries
// each of its stray bytes as U+DC00 + byte (common/native_path.h), and the
// log writes that byte (as \xNN), not a replacement character that would
// hide which file it was.
std::string WideBytesForLog(std::wstring_view text) {
  std::string bytes;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c < 0xDC80 || c > 0xDCFF) continue;
    bytes += base::WideToUTF8(text.substr(run, i - run));
    bytes += static_cast<char>(c - 0xDC00);
    run = i + 1;
  }
  bytes += base::WideToUTF8(text.substr(run));
  return bytes;
}

}  // namespace

LogStream& LogStream::operator<<(const wchar_t* text) {
  if (text) out_ << WideBytesForLog(text);
  return *this;
}
LogStream& LogStream::operator<<(const std::wstring& text) {
  out_ << WideBytesForLog(text);
  return *this;
}
LogStream& LogStream::operator<<(std::wstring_view text) {
  out_ << WideBytesForLog(text);
  return *this;
}
LogStream& LogStream::operator<<(wchar_t c) {
  out_ << WideBytesForLog(std::wstring_view(&c, 1));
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
