/*
 * Scans the arguments after the program name for the switch: one or two dashes are stripped,
 * anything from "=" on is cut off, and the helper compares the rest with "dump" ignoring case.
 */
#include "crashupload/dump_switch.h"

#include <cctype>
#include <string_view>

namespace internal {

namespace {

bool IsDumpName(std::string_view name) {
  constexpr std::string_view kDump = "dump";
  if (name.size() != kDump.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != kDump[i]) return false;
  return true;
}

}  // namespace

bool HasDumpSwitch(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg.size() < 2 || arg[0] != '-') continue;
    // Only one or two dashes come off, so "---dump" leaves "-dump", which fails the comparison.
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    if (IsDumpName(arg.substr(0, arg.find('=')))) return true;
  }
  return false;
}

}  // namespace internal
