#pragma once
// Finds, loads and calls the viewer library. The library is looked for beside
// the launcher, else in a version folder named by the switch
// `recover-version`, the variable RECOVER_VERSION or the registry values
// "opv"/"pv". Once loaded it is never unloaded: the viewer runs inside the
// call and may leave code behind that the process still needs at exit.

#include <filesystem>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

inline constexpr char kFrameworkLibrary[] = "libFramework.so";

// Launch results besides the entry's own.
inline constexpr int kLaunchNoEntry = 1;
inline constexpr int kLaunchNoLibrary = 2;

class MainDllLoader {
 public:
  // Searches `program_folder`; empty means the running program's folder.
  explicit MainDllLoader(std::filesystem::path program_folder = {});
  virtual ~MainDllLoader();
  MainDllLoader(const MainDllLoader&) = delete;
  MainDllLoader& operator=(const MainDllLoader&) = delete;

  // Loads the library and calls its entry with `file` (never null). Sets
  // RECOVER_VERSION to the version loaded ("" for the library beside the
  // launcher) for the processes the viewer starts later.
  int Launch(HINSTANCE instance, const std::wstring& file);
  // The loaded library, or null; `version` is left empty for the library
  // beside the launcher. The working folder becomes the library's folder.
  HMODULE Load(std::wstring* version, std::filesystem::path* library_path);
  // The version the registry names; empty when none.
  std::wstring GetVersion();
  // Calls the library's optional relaunch export when it has one.
  void RelaunchIfNeeded();

 protected:
  virtual void OnBeforeLaunch(const std::filesystem::path& library_path);
  virtual int OnBeforeExit(int result, const std::filesystem::path& library_path);
  // The registry key under which the version values are read.
  virtual std::wstring GetRegistryPath() = 0;

 private:
  // False when no source names a usable version; the reason is logged.
  bool ChooseVersion(std::wstring* version);

  std::filesystem::path program_folder_;  // without a trailing separator
  HMODULE module_ = nullptr;
};

// The launcher's loader: version values directly under the root key.
class RecoverDllLoader final : public MainDllLoader {
 public:
  using MainDllLoader::MainDllLoader;

 protected:
  std::wstring GetRegistryPath() override { return {}; }
};

}  // namespace LM
