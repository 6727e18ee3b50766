#pragma once
// The Win32 profile-string calls, with their buffer and null-argument rules,
// over CIniFile. A file name without a folder is taken relative to the
// working folder (there is no Windows folder to search).

#include "platform/win/win_types.h"

namespace LM::win {

// section null: every section name; key null: every key name of the section;
// each zero-terminated with one more zero at the end. Otherwise the value, or
// `default_value` (null meaning ""). Returns the characters copied without
// the final zero; a truncated value returns size - 1, a truncated list
// size - 2. A null buffer or size 0 copies nothing and returns 0.
DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                               const wchar_t* default_value, wchar_t* buffer, DWORD size,
                               const wchar_t* file);

// The value's leading decimal number, `default_value` when the key is absent
// or holds no number; a negative number gives 0.
UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int default_value,
                           const wchar_t* file);

// key null deletes the section; value null deletes the key; otherwise sets
// the value. FALSE on failure (also for a null section or file).
BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                const wchar_t* value, const wchar_t* file);

}  // namespace LM::win
