#pragma once
// Desktop entries for tests: stub applications whose program is a shell
// script that records its arguments (NUL-separated) in a file, so a test can
// see exactly what a start handed over.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumo::test {

// The MIME database of the system, the rest of the desktop in the sandbox.
inline void UseSystemMimeDatabase() { ::setenv("XDG_DATA_DIRS", "/usr/share", 1); }

inline std::filesystem::path UserApplicationsFolder() {
  return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications";
}

// A script that writes its arguments to `log` (through a temporary file and
// a rename, so a reader never sees half of it).
inline void WriteArgvStub(const std::filesystem::path& script, const std::filesystem::path& log) {
  std::filesystem::create_directories(script.parent_path());
  std::ofstream out(script);
  out << "#!/bin/sh\n"
      << "log='" << log.string() << "'\n"
      << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$log.part\"\n"
      << "mv \"$log.part\" \"$log\"\n";
  out.close();
  ::chmod(script.c_str(), 0755);
}

// The arguments the stub recorded, once it ran (waits at most 10 s).
inline std::vector<std::string> WaitForArgv(const std::filesystem::path& log) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(log) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(log, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::vector<std::string> argv;
  std::string item;
  for (const char c : bytes.str()) {
    if (c == '\0') {
      argv.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return argv;
}

// What the desktop's indexer would write: the applications of each type, in
// the folder's mimeinfo.cache (the desktop looks types up there).
inline void IndexApplications(const std::vector<std::pair<std::string, std::string>>& typeToIds) {
  std::ofstream out(UserApplicationsFolder() / "mimeinfo.cache");
  out << "[MIME Cache]\n";
  for (const auto& [type, ids] : typeToIds) out << type << "=" << ids << "\n";
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace lumo::test
