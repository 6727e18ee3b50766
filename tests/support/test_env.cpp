/*
 * Builds a throwaway home for the test program. InitSandbox first notes the shared log's size,
 * then makes a private root under TMPDIR and points HOME, the XDG folders and TMPDIR inside it, so
 * later ScopedTempDirs land there too. OpenLogOfThisRun uses the noted size to skip what older
 * runs wrote, and RemoveSandbox deletes the root at the end.
 */
#include "tests/support/test_env.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>
#include <sys/stat.h>

namespace lumo::test {
namespace {

std::filesystem::path g_root;
// The program folder's shared log and its size when this program started.
std::filesystem::path g_log;
std::uintmax_t g_logStart = 0;

// Without LUMO_BIN_DIR, g_log stays empty and g_logStart stays 0, so every log is read whole; a
// log that does not exist yet also counts as 0.
void RecordLogStart() {
  const char* bin = getenv("LUMO_BIN_DIR");
  if (!bin || !*bin) return;
  g_log = std::filesystem::path(bin) / "debug.log";
  std::error_code ec;
  const auto size = std::filesystem::file_size(g_log, ec);
  g_logStart = ec ? 0 : size;
}

std::filesystem::path MakeTempDir(const std::filesystem::path& parent, const char* prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp fills the six X's in place in the string's buffer and makes the folder 0700, so the
  // changed string is the new folder's path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void SetEnvDir(const char* name, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  chmod(dir.c_str(), 0700);
  setenv(name, dir.c_str(), 1);
}

}  // namespace

const std::filesystem::path& SandboxRoot() { return g_root; }

std::ifstream OpenLogOfThisRun(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::error_code ec;
  // Seeks only in the log noted at start: 5000 bytes then and 7000 now starts reading at 5000,
  // while 1200 now reads everything.
  if (g_logStart == 0 || !std::filesystem::equivalent(log, g_log, ec)) return in;
  // A log made anew since (shorter than at the start) is read whole.
  const auto size = std::filesystem::file_size(log, ec);
  if (!ec && size >= g_logStart) in.seekg(static_cast<std::streamoff>(g_logStart));
  return in;
}

void InitSandbox() {
  RecordLogStart();
  const char* tmp = getenv("TMPDIR");
  // TMPDIR is read before SetEnvDir below replaces it, so the root sits in the outer temp folder.
  g_root = MakeTempDir(tmp && *tmp ? tmp : "/tmp", "lumo-test-");
  SetEnvDir("HOME", g_root / "home");
  SetEnvDir("XDG_CONFIG_HOME", g_root / "home/.config");
  SetEnvDir("XDG_DATA_HOME", g_root / "home/.local/share");
  SetEnvDir("XDG_STATE_HOME", g_root / "home/.local/state");
  SetEnvDir("XDG_CACHE_HOME", g_root / "home/.cache");
  SetEnvDir("XDG_RUNTIME_DIR", g_root / "run");
  SetEnvDir("TMPDIR", g_root / "tmp");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Nothing a test starts may reach out past this machine.
  setenv("no_proxy", "*", 1);
}

void RemoveSandbox() {
  if (g_root.empty() || getenv("LUMO_KEEP_TEST_SANDBOX")) return;
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

ScopedTempDir::ScopedTempDir() {
  const char* tmp = getenv("TMPDIR");
  path_ = MakeTempDir(tmp && *tmp ? tmp : "/tmp", "case-");
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScopedTempDir::WriteFile(const std::string& relative,
                                               const std::string& bytes) const {
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

}  // namespace lumo::test
