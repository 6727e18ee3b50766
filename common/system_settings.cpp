/*
 * Answers Windows-style questions about the running program and the desktop: the path and folder
 * of the executable or of a loaded module, the primary screen size, and starting programs.
 * Autostart is handled by writing or removing an XDG desktop entry in the user's autostart folder.
 * To build the entry, the command is split into arguments and the program is resolved. Each
 * argument is then quoted for the Exec line, and the whole line is escaped as key-file text. The
 * file is then swapped in atomically through a temporary file.
 */
#include "common/system_settings.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/native_path.h"
#include "common/primary_screen.h"
#include "common/process_launch.h"

namespace LM {
namespace {

std::string ExePathBytes() {
  std::string buffer(256, '\0');
  for (;;) {
    // readlink neither terminates nor reports truncation; a result that fills the buffer may be
    // cut, so the buffer doubles. A 300-byte path fills 256, then fits in 512.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ObjectPath(const char* name) {
  // The main program's record carries no name.
  if (!name || !*name) return ExePathBytes();
  // A relative name is made absolute against the current folder; if that fails, the name is
  // returned as it is.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(name, error);
  return error ? std::string(name) : absolute.string();
}

// The name of the loaded object whose loader handle this is. Walking the
// loader's own list keeps a pointer that is no handle from being read.
std::optional<std::string> LoaderHandlePath(HMODULE module) {
  // The main program's handle gives access to the loader's list of loaded objects through dlinfo.
  void* self = dlopen(nullptr, RTLD_NOW);
  if (!self) return std::nullopt;
  link_map* map = nullptr;
  std::optional<std::string> path;
  if (dlinfo(self, RTLD_DI_LINKMAP, &map) == 0) {
    while (map && map->l_prev) map = map->l_prev;
    for (; map; map = map->l_next) {
      // The handle is only compared against list entries, never dereferenced.
      if (static_cast<void*>(map) == module) {
        path = ObjectPath(map->l_name);
        break;
      }
    }
  }
  // The extra reference from dlopen is dropped whether or not a match was found.
  dlclose(self);
  return path;
}

std::string ModulePathBytes(HMODULE module) {
  // A null module stands for the executable, as on Windows.
  if (!module) return ExePathBytes();
  if (auto path = LoaderHandlePath(module)) return *path;
  Dl_info info{};
  link_map* map = nullptr;
  // Otherwise the value is treated as an address, and the object containing it is looked up.
  if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map) {
    return ObjectPath(map->l_name);
  }
  return {};
}

std::string AutostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/autostart";
  return {};
}

// The value name becomes a file name: it must stay one name in the folder.
bool IsEntryName(const std::wstring& name) {
  // The view has length 3 so that the zero character is in the set; a plain literal would end
  // before it.
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(std::wstring_view(L"/\\\0", 3)) == std::wstring::npos;
}

// One argument of an Exec line: quoted when it holds a reserved character,
// with the characters that stay special inside quotes escaped; a literal
// percent sign is doubled everywhere.
std::string ExecArgument(const std::string& arg) {
  static constexpr std::string_view kReserved(" \t\n\"'\\><~|&;$*?#()`", 19);
  // An empty argument is quoted so it stays visible as "". For example, a b becomes "a b", and 50%
  // becomes 50%%.
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  std::string out;
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    // Outside quotes no character gets a backslash; only the percent doubling applies.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

// Key-file string escaping, applied to a whole value after the Exec quoting.
std::string KeyFileValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  // Only a leading space is escaped, as \s, so that it survives the reader's trimming.
  if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::string ExecLine(const std::wstring& command) {
  std::vector<std::wstring> args = CommandLineToArgs(command);
  // Without a program there is nothing to run, and no entry is written.
  if (args.empty() || args[0].empty()) return {};
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = ToNativeText(args[i]);
    if (i == 0) {
      std::string found;
      // The program becomes a full path when it is found; otherwise it is kept as given.
      if (FindProgramPath(arg, found) == 0) arg = found;
    } else {
      line += ' ';
    }
    line += ExecArgument(arg);
  }
  return line;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; any other error, or zero bytes written, fails.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// A reader never sees half an entry: the text goes to a temporary file in the
// same folder that then replaces the entry in one step.
bool ReplaceFile(const std::string& folder, const std::string& target, const std::string& bytes) {
  std::string temp = folder + "/.lumo-autostart-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // fsync runs before the rename so the new content is on disk before the entry appears.
  bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  // close is checked even after an earlier failure, since a failed close can also lose data.
  written = (close(fd) == 0) && written;
  // On any failure the temporary file is removed and the old entry stays untouched.
  if (!written || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool EnableAutoRun(const std::string& folder, const std::string& entry, const std::wstring& command,
                   const std::wstring& valueName) {
  std::string exec = ExecLine(command);
  if (exec.empty()) return false;
  std::error_code error;
  // An existing folder is not an error.
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  std::string text = "[Desktop Entry]\nType=Application\nName=" +
                     KeyFileValue(ToNativePath(valueName)) + "\nExec=" + KeyFileValue(exec) + "\n";
  return ReplaceFile(folder, entry, text);
}

}  // namespace

std::wstring GetModuleFolder(HMODULE module) {
  std::string path = ModulePathBytes(module);
  // The folder keeps its trailing slash: "/opt/app/bin/run" gives "/opt/app/bin/". A path with no
  // slash, including a failed lookup, gives empty.
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return FromNativePath(path.substr(0, slash + 1));
}

std::wstring GetExeFolder() { return GetModuleFolder(nullptr); }

std::wstring GetExePath() { return FromNativePath(ExePathBytes()); }

int GetDesktopWidth() {
  const std::optional<SIZE> size = PrimaryScreenSize();
  // 0 when the screen size is unknown.
  return size ? size->cx : 0;
}

int GetDesktopHeight() {
  const std::optional<SIZE> size = PrimaryScreenSize();
  return size ? size->cy : 0;
}

bool SetAutoRun(const std::wstring& command, const std::wstring& valueName, bool enable) {
  std::string folder = AutostartFolder();
  if (folder.empty() || !IsEntryName(valueName)) return false;
  // The entry is the value name plus ".desktop" in the autostart folder.
  std::string entry = folder + "/" + ToNativePath(valueName) + ".desktop";
  if (enable) return EnableAutoRun(folder, entry, command, valueName);

  struct stat info{};
  // When the folder does not exist, there is no entry to remove and that counts as success;
  // otherwise the result of unlink decides.
  if (stat(folder.c_str(), &info) != 0 && errno == ENOENT) return true;
  return unlink(entry.c_str()) == 0;
}

bool RunCommandLine(const std::wstring& commandLine) {
  return SpawnCommandLine(commandLine) == 0;
}

DWORD LaunchProcess(const std::wstring& file, const std::wstring& parameters, bool /*show*/) {
  std::wstring program = file;
  if (program.size() >= 2 && program.front() == L'"' && program.back() == L'"') {
    program = program.substr(1, program.size() - 2);
  }
  // The placeholder "x " makes every parameter an argument after a program, and guarantees that
  // args[0] exists before it is replaced.
  std::vector<std::wstring> args = CommandLineToArgs(L"x " + parameters);
  args[0] = program;
  // The spawn result is passed back as a DWORD.
  return static_cast<DWORD>(SpawnDetached(args));
}

}  // namespace LM
