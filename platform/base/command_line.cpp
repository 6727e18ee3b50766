/*
 * Splits argv into a lowercase-keyed switch map and an ordered list of loose arguments, parsing
 * once in each constructor. One process-wide instance sits behind a mutex. Init builds it from
 * main's arguments, or ForCurrentProcess builds it on first use from /proc/self/cmdline. After
 * either, Init returns false until Reset.
 */
#include "platform/base/command_line.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/base/utf_string_conversions.h"

namespace base {
namespace {

std::mutex g_command_line_mutex;
std::unique_ptr<CommandLine> g_current;

// Only A to Z are lowered; bytes of UTF-8 text pass through unchanged.
std::string ToLowerASCII(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The length of the switch prefix of `arg`, 0 when it is not a switch.
size_t SwitchPrefixLength(std::string_view arg) {
  // For example, "--x" gives 2 and "-x" gives 1. A lone "-" gives 0 as too short. A lone "--"
  // would give 1, but Parse handles it first.
  if (arg.size() > 2 && arg.substr(0, 2) == "--") return 2;
  if (arg.size() > 1 && arg[0] == '-') return 1;
  return 0;
}

// The file holds each argument ended by a NUL, and the final NUL starts no empty entry, so
// "a\0b\0" gives {"a", "b"}.
CommandLine::StringVector ReadProcCmdline() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CommandLine::StringVector argv;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    argv.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return argv;
}

}  // namespace

CommandLine::CommandLine(const StringVector& argv) : argv_(argv) { Parse(); }

// A null argv gives no arguments and null entries are skipped, so argv_ may be shorter than argc.
CommandLine::CommandLine(int argc, const char* const* argv) {
  for (int i = 0; argv && i < argc; ++i)
    if (argv[i]) argv_.emplace_back(argv[i]);
  Parse();
}

void CommandLine::Parse() {
  bool parse_switches = true;
  // Starts at 1 because argv_[0] is the program and is never parsed.
  for (size_t i = 1; i < argv_.size(); ++i) {
    std::string_view arg = argv_[i];
    if (parse_switches && arg == "--") {
      parse_switches = false;
      continue;
    }
    size_t prefix = parse_switches ? SwitchPrefixLength(arg) : 0;
    if (prefix == 0) {
      args_.emplace_back(arg);
      continue;
    }
    std::string_view body = arg.substr(prefix);
    size_t equals = body.find('=');
    std::string_view name = body.substr(0, equals);
    // A switch with no name, such as "--=v", is kept as a loose argument.
    if (name.empty()) {
      args_.emplace_back(arg);
      continue;
    }
    // Only the first "=" splits: "--Size=a=b" stores "size" with value "a=b". "--k" and "--k="
    // both store an empty value, told apart from absence only by HasSwitch.
    std::string value = equals == std::string_view::npos ? "" : std::string(body.substr(equals + 1));
    // A repeated switch overwrites, so the last value wins.
    switches_.insert_or_assign(ToLowerASCII(name), std::move(value));
  }
}

bool CommandLine::Init(int argc, const char* const* argv) {
  std::lock_guard lock(g_command_line_mutex);
  // Also false after ForCurrentProcess has made the instance lazily.
  if (g_current) return false;
  g_current = std::make_unique<CommandLine>(argc, argv);
  return true;
}

CommandLine* CommandLine::ForCurrentProcess() {
  std::lock_guard lock(g_command_line_mutex);
  // The pointer stays valid until Reset destroys the instance.
  if (!g_current) g_current = std::make_unique<CommandLine>(ReadProcCmdline());
  return g_current.get();
}

bool CommandLine::InitializedForCurrentProcess() {
  std::lock_guard lock(g_command_line_mutex);
  return g_current != nullptr;
}

void CommandLine::Reset() {
  std::lock_guard lock(g_command_line_mutex);
  g_current.reset();
}

std::filesystem::path CommandLine::GetProgram() const {
  return argv_.empty() ? std::filesystem::path() : std::filesystem::path(argv_[0]);
}

bool CommandLine::HasSwitch(std::string_view name) const {
  return switches_.find(ToLowerASCII(name)) != switches_.end();
}

std::string CommandLine::GetSwitchValueASCII(std::string_view name) const {
  auto it = switches_.find(ToLowerASCII(name));
  return it == switches_.end() ? std::string() : it->second;
}

std::wstring CommandLine::GetSwitchValueNative(std::string_view name) const {
  return UTF8ToWide(GetSwitchValueASCII(name));
}

// Built from the UTF-8 bytes as given; empty when the switch is absent.
std::filesystem::path CommandLine::GetSwitchValuePath(std::string_view name) const {
  return GetSwitchValueASCII(name);
}

std::vector<std::wstring> CommandLine::GetArgs() const {
  std::vector<std::wstring> args;
  args.reserve(args_.size());
  for (const auto& arg : args_) args.push_back(UTF8ToWide(arg));
  return args;
}

}  // namespace base
