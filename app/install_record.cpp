/*
 * Keeps the install record under the machine hive's Software\LUMO key. Write opens the key with
 * write access and, before setting values, reads InstallPath and PathToExe back through Read,
 * which opens the key again with read access on each call. All getters go through Read, so each
 * returns a fresh registry query. Failures end quietly: Write just returns, Read yields an empty
 * string, ReadNumber yields 0.
 */
#include "app/install_record.h"

#include "common/path_text.h"
#include "common/system_settings.h"
#include "platform/win/os/reg_key.h"

namespace LM {
namespace {

constexpr const wchar_t* kMakerWord = L"LUMO";
constexpr const wchar_t* kApplicationId = L"LumoImagebox";
constexpr const wchar_t* kRecordVersion = L"1.0.1.2003";

constexpr const wchar_t* kInstallPathValue = L"InstallPath";
constexpr const wchar_t* kVersionValue = L"Version";
constexpr const wchar_t* kPathToExeValue = L"PathToExe";

bool Succeeded(win::LSTATUS status) {
  return status == static_cast<win::LSTATUS>(win::ERROR_SUCCESS);
}

std::wstring KeyPath(const std::wstring& key_name) {
  return std::wstring(L"Software\\") + kMakerWord + L"\\" + key_name;
}

bool OpenForReading(const std::wstring& key_name, win::CRegKey& key) {
  return Succeeded(key.Open(win::RegRoot::kLocalMachine, KeyPath(key_name), win::RegAccess::kRead));
}

}  // namespace

void InstallInfo::Write() { Write(GetExeFolder()); }

void InstallInfo::Write(const std::wstring& program_folder) {
  win::CRegKey key;
  if (!Succeeded(key.Create(win::RegRoot::kLocalMachine, KeyPath(kApplicationId),
                            win::RegAccess::kWrite))) {
    return;
  }
  // The first folder recorded stays: a copy started from elsewhere does not
  // move the record.
  if (GetInstallPath().empty()) {
    // An empty stored InstallPath counts as missing, since the check cannot tell the two apart,
    // and is overwritten.
    key.SetStringValue(kInstallPathValue, TrimTrailingSeparators(program_folder));
  }
  key.SetStringValue(kVersionValue, kRecordVersion);
  // An existing non-empty PathToExe is left as it is; otherwise the value is set to an empty
  // string.
  if (GetPathToExe().empty()) key.SetStringValue(kPathToExeValue, L"");
}

std::wstring InstallInfo::Read(const std::wstring& value_name, const std::wstring& key_name) {
  win::CRegKey key;
  std::wstring value;
  // A stored empty string and a failed open or query both come back empty.
  if (!OpenForReading(key_name, key) || !Succeeded(key.QueryStringValue(value_name, &value))) {
    return {};
  }
  return value;
}

DWORD InstallInfo::ReadNumber(const std::wstring& value_name, const std::wstring& key_name) {
  win::CRegKey key;
  DWORD value = 0;
  if (!OpenForReading(key_name, key) || !Succeeded(key.QueryDWORDValue(value_name, &value))) {
    return 0;
  }
  return value;
}

std::wstring InstallInfo::GetInstallPath() { return Read(kInstallPathValue, kApplicationId); }
std::wstring InstallInfo::GetVersion() { return Read(kVersionValue, kApplicationId); }
std::wstring InstallInfo::GetPathToExe() { return Read(kPathToExeValue, kApplicationId); }

}  // namespace LM
