#pragma once

#include <filesystem>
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

// Sets up the sandbox; called once by the shared test main before any test.
void InitSandbox();
void RemoveSandbox();

}  // namespace lumo::test
