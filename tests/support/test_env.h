#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace lumo::test {

// The private root made for this test program: HOME, the XDG folders and the
// per-user runtime folder all point inside it, so no test touches the real home.
const std::filesystem::path& SandboxRoot();

// A fresh folder under the sandbox root, removed when the object dies.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file under the folder, creating parent folders.
  std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// An input stream on `log` placed past what it held when this test program
// started, for a shared log such as the program folder's debug.log: the log
// outlives runs, and process ids come round again (after 32768 on many
// machines), so a line tagged with a test's pid may be another run's.
// Logs other than `$LUMO_BIN_DIR/debug.log` are read whole.
std::ifstream OpenLogOfThisRun(const std::filesystem::path& log);

// Sets up the sandbox; called once by the shared test main before any test.
void InitSandbox();
void RemoveSandbox();

}  // namespace lumo::test
