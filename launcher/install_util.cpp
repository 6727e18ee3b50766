/*
 * Answers the launcher's questions about its installation. A folder under /usr/ or /opt/ counts as
 * machine-wide, which picks the registry root for the version lookup, and the marker file decides
 * whether the earlier version's value is read first. Environment text is accepted only when it is
 * short and not empty.
 */
#include "launcher/install_util.h"

#include <system_error>

#include "platform/base/environment.h"
#include "platform/win/os/reg_key.h"

namespace LM {
namespace {

constexpr const char* kMachineProgramFolders[] = {"/usr/", "/opt/"};
constexpr std::size_t kEnvironmentBufferSize = 128;

bool Succeeded(win::LSTATUS status) {
  return status == static_cast<win::LSTATUS>(win::ERROR_SUCCESS);
}

}  // namespace

bool IsPerUserInstall(const std::filesystem::path& folder) {
  std::string text = folder.string();
  // The trailing slash makes '/usr' itself match '/usr/', while '/usrlocal' does not match.
  if (text.empty() || text.back() != '/') text += '/';
  for (const char* machine : kMachineProgramFolders) {
    if (text.starts_with(machine)) return false;
  }
  return true;
}

bool GetVersionFromRegistry(const std::filesystem::path& folder, const std::wstring& key_path,
                            std::wstring* version) {
  const win::RegRoot root =
      IsPerUserInstall(folder) ? win::RegRoot::kCurrentUser : win::RegRoot::kLocalMachine;
  win::CRegKey key;
  if (!Succeeded(key.Open(root, key_path, win::RegAccess::kRead))) return false;
  std::error_code ec;
  // The error_code overload keeps a failed existence check from throwing; such a failure counts as
  // no marker, so "pv" is read.
  if (std::filesystem::exists(folder / kOldVersionMarker, ec) &&
      Succeeded(key.QueryStringValue(L"opv", version))) {
    return true;
  }
  return Succeeded(key.QueryStringValue(L"pv", version));
}

bool ReadEnvironmentString(std::string_view name, std::wstring* text) {
  std::wstring value;
  if (!base::GetEnvVar(name, &value)) return false;
  // Empty text, and text of 128 or more characters, is treated as unset, and *text is left
  // untouched.
  if (value.empty() || value.size() >= kEnvironmentBufferSize) return false;
  *text = value;
  return true;
}

}  // namespace LM
