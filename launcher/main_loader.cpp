/*
 * Loads the viewer library and runs its entry. Launch calls Load, which tries the library in the
 * program folder first and, when that fails, asks ChooseVersion for a version folder below it. The
 * chosen version is then exported as RECOVER_VERSION before the entry is looked up and called, and
 * the entry's result passes through OnBeforeExit. The handle stays in module_, so
 * RelaunchIfNeeded, called after Launch, looks up its optional export in that same library.
 * Subclasses supply the registry key and may hook the moments before and after the entry runs.
 */
#include "launcher/main_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <system_error>

#include "app/imagebox_main.h"
#include "launcher/install_util.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/utf_string_conversions.h"
#include "platform/base/version.h"

namespace LM {
namespace {

constexpr char kRecoverVersionSwitch[] = "recover-version";
constexpr char kRecoverVersionVariable[] = "RECOVER_VERSION";
constexpr char kRelaunchExport[] = "RelaunchChromeBrowserWithNewCommandLineIfNeeded";

// Strips every trailing '/' but keeps a lone root: "/opt/lumo//" becomes "/opt/lumo", while "/"
// stays "/".
std::filesystem::path WithoutTrailingSeparator(std::filesystem::path folder) {
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::filesystem::path RunningProgramFolder() {
  std::filesystem::path folder;
  base::PathService::Get(base::DIR_EXE, &folder);
  return folder;
}

// A version becomes a folder name below the program folder, so only the
// dotted numbers of base::Version pass: no separators, no "..", no blanks.
bool IsValidVersion(const std::wstring& text) {
  return base::Version(base::WideToUTF8(text)).IsValid();
}

HMODULE LoadLibraryAt(const std::filesystem::path& path) {
  // Binding everything now makes a library with a missing dependency fail
  // here, with a log line, instead of somewhere inside the viewer.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void ChangeWorkingFolder(const std::filesystem::path& folder) {
  if (chdir(folder.c_str()) != 0) {
    LOG(WARNING) << "Could not enter " << folder;
  }
}

}  // namespace

// An empty argument is replaced by the running program's folder before trimming, so
// program_folder_ is trimmed the same way whichever folder it names.
MainDllLoader::MainDllLoader(std::filesystem::path program_folder)
    : program_folder_(WithoutTrailingSeparator(
          program_folder.empty() ? RunningProgramFolder() : std::move(program_folder))) {}

MainDllLoader::~MainDllLoader() = default;

int MainDllLoader::Launch(HINSTANCE instance, const std::wstring& file) {
  std::wstring version;
  std::filesystem::path library_path;
  module_ = Load(&version, &library_path);
  // A positive code, so main's FAILED() check does not count a missing library as a failed viewer
  // start.
  if (!module_) return kLaunchNoLibrary;

  // Set before the entry runs so that processes the viewer starts inherit it, and ChooseVersion
  // reads this same variable, so a launcher started from the viewer picks the same version folder.
  // A library loaded beside the launcher leaves version empty, and ReadEnvironmentString treats an
  // empty value as absent.
  base::SetEnvVar(kRecoverVersionVariable, version);
  OnBeforeLaunch(library_path);

  auto entry = reinterpret_cast<ImageboxMainFunction>(dlsym(module_, kImageboxMainExport));
  if (!entry) return kLaunchNoEntry;
  // The entry gets file.c_str(), which is never null, even for an empty path.
  return OnBeforeExit(entry(instance, file.c_str()), library_path);
}

HMODULE MainDllLoader::Load(std::wstring* version, std::filesystem::path* library_path) {
  const std::filesystem::path& folder = program_folder_;
  // The working folder is changed before each load attempt, so after a fallback it ends up in the
  // version folder even though the first attempt entered the program folder.
  ChangeWorkingFolder(folder);
  *library_path = folder / kFrameworkLibrary;
  if (HMODULE module = LoadLibraryAt(*library_path)) return module;

  std::error_code ec;
  if (std::filesystem::exists(*library_path, ec)) {
    // Not the normal fallback: the library is there but does not load.
    const char* reason = dlerror();
    LOG(WARNING) << "Could not load " << *library_path << ": " << (reason ? reason : "");
  }

  // No usable version, and the reason is already logged; Launch then reports kLaunchNoLibrary.
  if (!ChooseVersion(version)) return nullptr;
  const std::filesystem::path version_folder = folder / base::WideToUTF8(*version);
  ChangeWorkingFolder(version_folder);
  *library_path = version_folder / kFrameworkLibrary;
  HMODULE module = LoadLibraryAt(*library_path);
  if (!module) {
    LOG(ERROR) << "Failed to load RecoverMain DLL from " << *library_path;
    return nullptr;
  }
  return module;
}

bool MainDllLoader::ChooseVersion(std::wstring* version) {
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  // The switch takes precedence and is final: an invalid value ends the search with false instead
  // of trying the variable or the registry. An invalid environment value, by contrast, is only
  // logged, and the registry is tried next.
  if (command_line.HasSwitch(kRecoverVersionSwitch)) {
    *version = command_line.GetSwitchValueNative(kRecoverVersionSwitch);
    if (!IsValidVersion(*version)) {
      LOG(ERROR) << "Invalid command line version: "
                 << command_line.GetSwitchValueASCII(kRecoverVersionSwitch);
      return false;
    }
    return true;
  }

  std::wstring text;
  if (ReadEnvironmentString(kRecoverVersionVariable, &text)) {
    if (IsValidVersion(text)) {
      *version = text;
      return true;
    }
    LOG(ERROR) << "Invalid environment version: " << text;
  }

  *version = GetVersion();
  if (version->empty()) {
    LOG(ERROR) << "Could not get ImageboxMain DLL version.";
    return false;
  }
  if (!IsValidVersion(*version)) {
    LOG(ERROR) << "Invalid registry version: " << *version;
    return false;
  }
  return true;
}

std::wstring MainDllLoader::GetVersion() {
  std::wstring version;
  // On failure, whatever the lookup left in version is discarded and an empty string is returned.
  if (!GetVersionFromRegistry(program_folder_, GetRegistryPath(), &version)) return {};
  return version;
}

void MainDllLoader::RelaunchIfNeeded() {
  using RelaunchFunction = void (*)();
  // When Load never succeeded, module_ is null and the lookup is skipped, so the missing-export
  // message is logged in that case too.
  auto relaunch =
      module_ ? reinterpret_cast<RelaunchFunction>(dlsym(module_, kRelaunchExport)) : nullptr;
  if (!relaunch) {
    // The export is optional and the viewer library has none: its absence
    // is the normal case, not a failure.
    LOG(INFO) << "Could not find exported function " << kRelaunchExport;
    return;
  }
  relaunch();
}

// The default hooks do nothing; OnBeforeExit passes the entry's result through unchanged, so
// Launch returns it as is.
void MainDllLoader::OnBeforeLaunch(const std::filesystem::path& /*library_path*/) {}

int MainDllLoader::OnBeforeExit(int result, const std::filesystem::path& /*library_path*/) {
  return result;
}

}  // namespace LM
