/*
 * Every operation here only reports false, first clearing any output it was handed: the flag to
 * FALSE, the buffer to an empty string, the old value to null.
 */
#include "config/wow64_api.h"

namespace LM {

bool CWow64Api::GetNativeSystemInfo(void*) { return false; }
bool CWow64Api::IsWow64Process(HANDLE, BOOL* wow64) {
  if (wow64) *wow64 = FALSE;
  return false;
}
bool CWow64Api::IsWow64() { return false; }
bool CWow64Api::GetSystemWow64Directory(wchar_t* buffer, UINT size) {
  if (buffer && size > 0) buffer[0] = L'\0';
  return false;
}
bool CWow64Api::DisableFsRedirection(void** old_value) {
  if (old_value) *old_value = nullptr;
  return false;
}
bool CWow64Api::RevertFsRedirection(void*) { return false; }
bool CWow64Api::FirstAdvapiOperation(void*) { return false; }
bool CWow64Api::SecondAdvapiOperation(void*) { return false; }

}  // namespace LM
