#pragma once
// The install record: program folder and version under the machine's
// software key (HKEY_LOCAL_MACHINE\Software\LUMO\LumoImagebox), written at
// every start of a first instance. Nothing but this class reads it back.
// Every failure is silent: a user who may not write the machine hive simply
// leaves no record, and start-up goes on.

#include <string>

#include "platform/win/win_types.h"

namespace LM {

class InstallInfo {
 public:
  // Writes the record for the running program's folder.
  static void Write();
  // "InstallPath" = the folder (without a trailing separator) only when it is
  // missing or empty; "Version" always; "PathToExe" created empty.
  static void Write(const std::wstring& program_folder);

  // The string value under HKEY_LOCAL_MACHINE\Software\LUMO\<key_name>;
  // empty on any failure.
  static std::wstring Read(const std::wstring& value_name, const std::wstring& key_name);
  // The DWORD value under the same kind of key; 0 on any failure.
  static DWORD ReadNumber(const std::wstring& value_name, const std::wstring& key_name);

  static std::wstring GetInstallPath();
  static std::wstring GetVersion();
  static std::wstring GetPathToExe();
};

}  // namespace LM
