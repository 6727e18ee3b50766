#pragma once
// The 32-on-64-bit helpers of the settings program. Linux runs a program in
// its own bitness with nothing to redirect, so every entry is absent: each
// operation reports false, IsWow64 too, and the preview extension is one
// thumbnailer whatever the bitness.

#include "platform/win/win_types.h"

namespace LM {

class CWow64Api {
 public:
  CWow64Api() = default;
  CWow64Api(const CWow64Api&) = delete;
  CWow64Api& operator=(const CWow64Api&) = delete;

  bool GetNativeSystemInfo(void* system_info);
  bool IsWow64Process(HANDLE process, BOOL* wow64);
  bool IsWow64();
  bool GetSystemWow64Directory(wchar_t* buffer, UINT size);
  bool DisableFsRedirection(void** old_value);
  bool RevertFsRedirection(void* old_value);
  bool FirstAdvapiOperation(void* argument);
  bool SecondAdvapiOperation(void* argument);
};

}  // namespace LM
