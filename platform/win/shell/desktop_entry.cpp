/*
 * Builds the text of desktop-entry Exec lines and string values, and replaces files in one step.
 * QuoteExecArgument handles a single argument and BuildExecLine joins the arguments.
 * EscapeEntryValue escapes a key's value, and ReplaceFileContents writes a temporary file in the
 * same folder, then renames it over the target.
 */
#include "platform/win/shell/desktop_entry.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LM::win::shell {

std::string QuoteExecArgument(std::string_view argument) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string escaped;
  // An empty argument must still appear as one argument, so it is always quoted and comes out as
  // two double quotes.
  bool needs_quotes = argument.empty();
  for (const char c : argument) {
    if (kReserved.find(c) != std::string_view::npos) needs_quotes = true;
    if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
    escaped += c;
    if (c == '%') escaped += '%';
  }
  // With no reserved character the backslash-escaped form is discarded and only '%' is doubled.
  // Example: "a%b" becomes a%%b, while "a b" becomes "a b" in double quotes.
  if (!needs_quotes) {
    std::string plain;
    for (const char c : argument) {
      plain += c;
      if (c == '%') plain += '%';
    }
    return plain;
  }
  return '"' + escaped + '"';
}

std::string BuildExecLine(const std::vector<std::string>& arguments, std::string_view trailing) {
  std::string line;
  // The desktop checks that the program exists before it expands "%%", so a
  // program path holding '%' would be refused: such a program is started
  // through env, which the check finds.
  if (!arguments.empty() && arguments[0].find('%') != std::string::npos) line = "env";
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(argument);
  }
  if (!trailing.empty()) {
    if (!line.empty()) line += ' ';
    line += trailing;
  }
  return line;
}

std::string EscapeEntryValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Only a space in the first position becomes \s; later spaces are written as they are.
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

bool ReplaceFileContents(const std::string& path, std::string_view contents, unsigned mode) {
  std::string temp = path + ".XXXXXX";
  // The temporary file sits beside the target, so the final rename stays within one file system.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The umask can only be read by setting it, so it is restored immediately.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode) & ~mask) == 0;
  std::size_t done = 0;
  while (ok && done < contents.size()) {
    const ssize_t put = ::write(fd, contents.data() + done, contents.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin forever.
    if (put <= 0) ok = false;
    else done += static_cast<std::size_t>(put);
  }
  ok = ok && ::fsync(fd) == 0;
  // close runs even after an earlier failure, so the descriptor is never leaked.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    // errno is saved around unlink so the caller sees the error from the step that failed.
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

}  // namespace LM::win::shell
