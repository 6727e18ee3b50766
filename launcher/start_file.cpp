#include "launcher/start_file.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/base/command_line.h"

namespace LM {
namespace {

constexpr char kFastOpenSwitch[] = "FastOpen";
constexpr char kFileScheme[] = "file://";

// Value of one hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithFileScheme(const std::string& text) {
  if (text.size() < sizeof(kFileScheme) - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof(kFileScheme); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kFileScheme[i]) return false;
  }
  return true;
}

}  // namespace

std::string PathOfFileUri(const std::string& uri) {
  if (!StartsWithFileScheme(uri)) return {};
  const std::string rest = uri.substr(sizeof(kFileScheme) - 1);
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return {};
  const std::string host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return {};
  std::string path;
  for (std::size_t i = slash; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '?' || c == '#') break;
    if (c != '%') {
      path += c;
      continue;
    }
    // Both digits must exist: "%2" at the end of "/a%2" gives high -1 and the address is rejected,
    // while "%41" decodes to 'A'.
    const int high = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(rest[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return {};
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::size_t StartFilesLeftOut(const base::CommandLine& command_line) {
  if (command_line.HasSwitch(kFastOpenSwitch)) return 0;
  const std::size_t given = command_line.GetArgsUTF8().size();
  // Three bare paths give 2; one or none give 0.
  return given > 1 ? given - 1 : 0;
}

std::string StartFile(const base::CommandLine& command_line) {
  std::string value;
  if (command_line.HasSwitch(kFastOpenSwitch)) {
    value = command_line.GetSwitchValueASCII(kFastOpenSwitch);
  } else {
    const std::vector<std::string>& args = command_line.GetArgsUTF8();
    if (!args.empty()) value = StartsWithFileScheme(args.front()) ? PathOfFileUri(args.front()) : args.front();
  }
  if (value.empty()) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(value, error);
  // If absolute() fails, the value is returned as given; otherwise "./x/../a.gif" run from /home/u
  // becomes "/home/u/a.gif".
  return error ? value : absolute.lexically_normal().string();
}

}  // namespace LM
