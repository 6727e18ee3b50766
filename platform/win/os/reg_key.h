#pragma once
// An open registry key, shaped like the Win32 registry calls (RegCreateKeyEx,
// RegOpenKeyEx, RegQueryValueEx, RegSetValueEx, RegDeleteValue, RegDeleteKey,
// RegEnumKeyEx, RegEnumValue) over the hive files of registry_files.h.
// Results are Win32 status codes. Every call goes to the hive file, so a
// value written by another process is seen at once, and every change is one
// locked read-change-replace of the file, so concurrent writers lose nothing.
// Key and value names compare without case; "" names the default value.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/os/registry_files.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {

enum class RegRoot { kCurrentUser, kLocalMachine, kClassesRoot };
enum class RegAccess { kRead, kWrite, kAll };

class CRegKey {
 public:
  // RegCreateKeyEx: opens the key, creating it and its parents when missing;
  // `created` tells which. ERROR_ACCESS_DENIED where the hive may not be
  // written.
  LSTATUS Create(RegRoot root, std::wstring_view sub_key, RegAccess access = RegAccess::kAll,
                 bool* created = nullptr);
  LSTATUS Create(const CRegKey& parent, std::wstring_view sub_key,
                 RegAccess access = RegAccess::kAll, bool* created = nullptr);
  // RegOpenKeyEx: ERROR_FILE_NOT_FOUND when the key does not exist,
  // ERROR_ACCESS_DENIED when write access is asked where it is not allowed.
  LSTATUS Open(RegRoot root, std::wstring_view sub_key, RegAccess access = RegAccess::kRead);
  LSTATUS Open(const CRegKey& parent, std::wstring_view sub_key,
               RegAccess access = RegAccess::kRead);
  void Close();
  bool is_open() const { return open_; }

  // ERROR_FILE_NOT_FOUND when absent; ERROR_INVALID_DATA for another type.
  LSTATUS QueryValueType(std::wstring_view name, DWORD* type) const;
  LSTATUS QueryStringValue(std::wstring_view name, std::wstring* value) const;
  LSTATUS QueryDWORDValue(std::wstring_view name, DWORD* value) const;
  LSTATUS QueryBinaryValue(std::wstring_view name, std::vector<BYTE>* value) const;

  LSTATUS SetStringValue(std::wstring_view name, std::wstring_view value);
  LSTATUS SetDWORDValue(std::wstring_view name, DWORD value);
  LSTATUS SetBinaryValue(std::wstring_view name, const void* data, size_t size);
  LSTATUS DeleteValue(std::wstring_view name);

  // RegDeleteKey: only a key without sub keys (ERROR_ACCESS_DENIED otherwise).
  LSTATUS DeleteSubKey(std::wstring_view sub_key);
  // The key and everything below it.
  LSTATUS RecurseDeleteKey(std::wstring_view sub_key);

  // ERROR_NO_MORE_ITEMS past the end. Sub keys and values come sorted by
  // name without case.
  LSTATUS EnumKey(DWORD index, std::wstring* name) const;
  LSTATUS EnumValue(DWORD index, std::wstring* name, DWORD* type = nullptr) const;

 private:
  void Locate(RegRoot root, std::wstring_view sub_key, RegHive* hive, std::string* path) const;
  LSTATUS Read(CRegistryHive* contents, const RegKeyData** key) const;
  LSTATUS QueryTyped(std::wstring_view name, DWORD type, std::string* data) const;
  LSTATUS SetValue(std::wstring_view name, DWORD type, std::string data);
  LSTATUS DeleteBelow(std::wstring_view sub_key, bool recurse);

  bool open_ = false;
  RegHive hive_ = RegHive::kCurrentUser;
  std::string path_;  // normalised, "\"-separated
  RegAccess access_ = RegAccess::kRead;
};

}  // namespace LM::win
