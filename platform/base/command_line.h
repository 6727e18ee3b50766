#pragma once
// The program's arguments, split into switches and loose arguments.
//
// A switch starts with "--" or "-" and has a name, optionally followed by
// "=" and a value (everything after the first "=", kept whole, "=" signs and
// spaces included; an argument is never split again). Names match without
// regard to ASCII case; a repeated switch keeps its last value. An argument
// that is exactly "--" ends switch parsing: everything after it is a loose
// argument. A lone "-" is a loose argument.
//
// Unlike on Windows, "/" does not start a switch: on Linux it starts an
// absolute path, and "/home/x.jpg" must stay a file.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class CommandLine {
 public:
  using StringVector = std::vector<std::string>;
  using SwitchMap = std::map<std::string, std::string, std::less<>>;

  // argv[0] is the program.
  explicit CommandLine(const StringVector& argv);
  CommandLine(int argc, const char* const* argv);

  // Sets the process's command line once; a later call changes nothing and
  // returns false (the launcher and the viewer share one process).
  static bool Init(int argc, const char* const* argv);
  // The process's command line; read from /proc/self/cmdline when Init was
  // never called.
  static CommandLine* ForCurrentProcess();
  static bool InitializedForCurrentProcess();
  // Forgets the process's command line. For tests.
  static void Reset();

  std::filesystem::path GetProgram() const;

  bool HasSwitch(std::string_view name) const;
  // The value as given (UTF-8); empty when the switch is absent or has none.
  std::string GetSwitchValueASCII(std::string_view name) const;
  std::wstring GetSwitchValueNative(std::string_view name) const;
  std::filesystem::path GetSwitchValuePath(std::string_view name) const;
  // Names in lower case.
  const SwitchMap& GetSwitches() const { return switches_; }

  // The loose arguments, in order.
  std::vector<std::wstring> GetArgs() const;
  const StringVector& GetArgsUTF8() const { return args_; }
  const StringVector& argv() const { return argv_; }

 private:
  void Parse();

  StringVector argv_;
  SwitchMap switches_;
  StringVector args_;
};

}  // namespace base
