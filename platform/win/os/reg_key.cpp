/*
 * Each CRegKey holds only a hive, a normalised key path and the access asked for; it keeps no copy
 * of the data. Reads reload the whole hive through ReadHive and look the key up again, so a key
 * removed by another process reports ERROR_KEY_DELETED. Writes go through ModifyHive with a lambda
 * that finds the key again inside the locked update. The lambda sets `changed` only when the file
 * must be rewritten. Values are looked up by their case-folded UTF-8 name, while the name as first
 * written is kept for enumeration.
 */
#include "platform/win/os/reg_key.h"

#include <iterator>

#include "platform/win/os/wide_text.h"

namespace LM::win {
namespace {

constexpr char kClassesPath[] = "Software\\Classes";

bool Writes(RegAccess access) { return access != RegAccess::kRead; }

LSTATUS Status(DWORD code) { return static_cast<LSTATUS>(code); }

}  // namespace

// The classes root is stored as the current-user hive under Software\Classes. For example,
// "Foo\\Bar" opened from kClassesRoot becomes path "Software\Classes\Foo\Bar" in the HKCU file,
// with the empty segment dropped.
void CRegKey::Locate(RegRoot root, std::wstring_view sub_key, RegHive* hive,
                     std::string* path) const {
  const std::string sub = NormalizeKeyPath(Utf8FromWide(sub_key));
  switch (root) {
    case RegRoot::kCurrentUser:
      *hive = RegHive::kCurrentUser;
      *path = sub;
      break;
    case RegRoot::kLocalMachine:
      *hive = RegHive::kLocalMachine;
      *path = sub;
      break;
    case RegRoot::kClassesRoot:
      *hive = RegHive::kCurrentUser;
      *path = JoinKeyPath(kClassesPath, sub);
      break;
  }
}

LSTATUS CRegKey::Create(RegRoot root, std::wstring_view sub_key, RegAccess access,
                        bool* created) {
  // Closing first means a failed Create leaves this object closed rather than still naming its
  // previous key.
  Close();
  RegHive hive;
  std::string path;
  Locate(root, sub_key, &hive, &path);
  bool was_created = false;
  // The key is created inside the locked update. `changed` follows whether the last component was
  // new, so creating a key that already exists does not rewrite the file.
  const LSTATUS rc = ModifyHive(hive, [&](CRegistryHive& contents, bool* changed) -> LONG {
    contents.CreateKey(path, &was_created);
    *changed = was_created;
    return Status(ERROR_SUCCESS);
  });
  if (rc != Status(ERROR_SUCCESS)) return rc;
  // `created` is written only on success.
  if (created) *created = was_created;
  open_ = true;
  hive_ = hive;
  path_ = path;
  access_ = access;
  return rc;
}

LSTATUS CRegKey::Create(const CRegKey& parent, std::wstring_view sub_key, RegAccess access,
                        bool* created) {
  if (!parent.open_) return Status(ERROR_INVALID_HANDLE);
  // The parent's stored path is already complete. A classes-root parent is held as HKCU plus
  // Software\Classes, so mapping it back to kCurrentUser avoids adding the classes prefix twice.
  const std::wstring full = WideFromUtf8(parent.path_) + L"\\" + std::wstring(sub_key);
  const RegRoot root =
      parent.hive_ == RegHive::kLocalMachine ? RegRoot::kLocalMachine : RegRoot::kCurrentUser;
  return Create(root, full, access, created);
}

LSTATUS CRegKey::Open(RegRoot root, std::wstring_view sub_key, RegAccess access) {
  Close();
  RegHive hive;
  std::string path;
  Locate(root, sub_key, &hive, &path);
  CRegistryHive contents;
  if (!ReadHive(hive, &contents)) return Status(ERROR_ACCESS_DENIED);
  // Existence is checked before write permission, so a missing key reports ERROR_FILE_NOT_FOUND
  // even where writing is not allowed.
  if (!contents.FindKey(path)) return Status(ERROR_FILE_NOT_FOUND);
  if (Writes(access) && !HiveWritable(hive)) return Status(ERROR_ACCESS_DENIED);
  open_ = true;
  hive_ = hive;
  path_ = path;
  access_ = access;
  return Status(ERROR_SUCCESS);
}

LSTATUS CRegKey::Open(const CRegKey& parent, std::wstring_view sub_key, RegAccess access) {
  if (!parent.open_) return Status(ERROR_INVALID_HANDLE);
  const std::wstring full = WideFromUtf8(parent.path_) + L"\\" + std::wstring(sub_key);
  const RegRoot root =
      parent.hive_ == RegHive::kLocalMachine ? RegRoot::kLocalMachine : RegRoot::kCurrentUser;
  return Open(root, full, access);
}

// Only forgets the key; no file stays open between calls, so there is nothing to release.
void CRegKey::Close() {
  open_ = false;
  path_.clear();
}

// `key` points into `contents`, so it stays valid only while the caller's local hive lives.
LSTATUS CRegKey::Read(CRegistryHive* contents, const RegKeyData** key) const {
  if (!open_) return Status(ERROR_INVALID_HANDLE);
  if (!ReadHive(hive_, contents)) return Status(ERROR_ACCESS_DENIED);
  *key = contents->FindKey(path_);
  return *key ? Status(ERROR_SUCCESS) : Status(ERROR_KEY_DELETED);
}

LSTATUS CRegKey::QueryTyped(std::wstring_view name, DWORD type, std::string* data) const {
  CRegistryHive contents;
  const RegKeyData* key = nullptr;
  const LSTATUS rc = Read(&contents, &key);
  if (rc != Status(ERROR_SUCCESS)) return rc;
  auto it = key->values.find(FoldCaseUtf8(Utf8FromWide(name)));
  if (it == key->values.end()) return Status(ERROR_FILE_NOT_FOUND);
  // Passing REG_NONE as `type` accepts a value of any type.
  if (type != REG_NONE && it->second.type != type) return Status(ERROR_INVALID_DATA);
  *data = it->second.data;
  return Status(ERROR_SUCCESS);
}

LSTATUS CRegKey::QueryValueType(std::wstring_view name, DWORD* type) const {
  CRegistryHive contents;
  const RegKeyData* key = nullptr;
  const LSTATUS rc = Read(&contents, &key);
  if (rc != Status(ERROR_SUCCESS)) return rc;
  auto it = key->values.find(FoldCaseUtf8(Utf8FromWide(name)));
  if (it == key->values.end()) return Status(ERROR_FILE_NOT_FOUND);
  *type = it->second.type;
  return Status(ERROR_SUCCESS);
}

LSTATUS CRegKey::QueryStringValue(std::wstring_view name, std::wstring* value) const {
  std::string data;
  const LSTATUS rc = QueryTyped(name, REG_SZ, &data);
  if (rc == Status(ERROR_SUCCESS)) *value = WideFromUtf8(data);
  return rc;
}

LSTATUS CRegKey::QueryDWORDValue(std::wstring_view name, DWORD* value) const {
  std::string data;
  const LSTATUS rc = QueryTyped(name, REG_DWORD, &data);
  if (rc != Status(ERROR_SUCCESS)) return rc;
  if (data.size() != 4) return Status(ERROR_INVALID_DATA);
  DWORD v = 0;
  // The four stored bytes are least significant first. Example: bytes 78 56 34 12 give 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[i]);
  *value = v;
  return rc;
}

LSTATUS CRegKey::QueryBinaryValue(std::wstring_view name, std::vector<BYTE>* value) const {
  std::string data;
  const LSTATUS rc = QueryTyped(name, REG_BINARY, &data);
  if (rc == Status(ERROR_SUCCESS)) value->assign(data.begin(), data.end());
  return rc;
}

LSTATUS CRegKey::SetValue(std::wstring_view name, DWORD type, std::string data) {
  if (!open_) return Status(ERROR_INVALID_HANDLE);
  if (!Writes(access_)) return Status(ERROR_ACCESS_DENIED);
  const std::string utf8_name = Utf8FromWide(name);
  return ModifyHive(hive_, [&](CRegistryHive& contents, bool* changed) -> LONG {
    RegKeyData* key = contents.FindKey(path_);
    if (!key) return Status(ERROR_KEY_DELETED);
    // The folded name is the map key, so "Path" and "PATH" share one entry.
    RegValue& value = key->values[FoldCaseUtf8(utf8_name)];
    // Windows keeps the case a value was first created with.
    if (value.type == REG_NONE) value.name = utf8_name;
    *changed = value.type != type || value.data != data;
    value.type = type;
    value.data = data;
    return Status(ERROR_SUCCESS);
  });
}

LSTATUS CRegKey::SetStringValue(std::wstring_view name, std::wstring_view value) {
  return SetValue(name, REG_SZ, Utf8FromWide(value));
}

LSTATUS CRegKey::SetDWORDValue(std::wstring_view name, DWORD value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return SetValue(name, REG_DWORD, std::move(data));
}

LSTATUS CRegKey::SetBinaryValue(std::wstring_view name, const void* data, size_t size) {
  // A null pointer is allowed only with size 0, which stores an empty binary value.
  if (!data && size > 0) return Status(ERROR_INVALID_PARAMETER);
  return SetValue(name, REG_BINARY, std::string(static_cast<const char*>(data), size));
}

LSTATUS CRegKey::DeleteValue(std::wstring_view name) {
  if (!open_) return Status(ERROR_INVALID_HANDLE);
  if (!Writes(access_)) return Status(ERROR_ACCESS_DENIED);
  const std::string folded = FoldCaseUtf8(Utf8FromWide(name));
  return ModifyHive(hive_, [&](CRegistryHive& contents, bool* changed) -> LONG {
    RegKeyData* key = contents.FindKey(path_);
    if (!key) return Status(ERROR_KEY_DELETED);
    *changed = key->values.erase(folded) > 0;
    return *changed ? Status(ERROR_SUCCESS) : Status(ERROR_FILE_NOT_FOUND);
  });
}

LSTATUS CRegKey::DeleteBelow(std::wstring_view sub_key, bool recurse) {
  if (!open_) return Status(ERROR_INVALID_HANDLE);
  if (!Writes(access_)) return Status(ERROR_ACCESS_DENIED);
  // The join drops empty segments, so a sub key of "" or "\" resolves to this key's own path.
  const std::string target = JoinKeyPath(path_, Utf8FromWide(sub_key));
  // Deleting the key itself through an empty sub key is not allowed.
  if (target == path_) return Status(ERROR_INVALID_PARAMETER);
  return ModifyHive(hive_, [&](CRegistryHive& contents, bool* changed) -> LONG {
    if (!contents.FindKey(target)) return Status(ERROR_FILE_NOT_FOUND);
    // Only sub keys block a non-recursive delete; values do not.
    if (!recurse && !contents.SubKeyNames(target).empty()) return Status(ERROR_ACCESS_DENIED);
    contents.DeleteTree(target);
    *changed = true;
    return Status(ERROR_SUCCESS);
  });
}

LSTATUS CRegKey::DeleteSubKey(std::wstring_view sub_key) { return DeleteBelow(sub_key, false); }

LSTATUS CRegKey::RecurseDeleteKey(std::wstring_view sub_key) { return DeleteBelow(sub_key, true); }

LSTATUS CRegKey::EnumKey(DWORD index, std::wstring* name) const {
  CRegistryHive contents;
  const RegKeyData* key = nullptr;
  const LSTATUS rc = Read(&contents, &key);
  if (rc != Status(ERROR_SUCCESS)) return rc;
  // The hive is reloaded and the list rebuilt on every call, so enumerating n sub keys reads the
  // file n times.
  const std::vector<std::string> names = contents.SubKeyNames(path_);
  if (index >= names.size()) return Status(ERROR_NO_MORE_ITEMS);
  *name = WideFromUtf8(names[index]);
  return rc;
}

LSTATUS CRegKey::EnumValue(DWORD index, std::wstring* name, DWORD* type) const {
  CRegistryHive contents;
  const RegKeyData* key = nullptr;
  const LSTATUS rc = Read(&contents, &key);
  if (rc != Status(ERROR_SUCCESS)) return rc;
  if (index >= key->values.size()) return Status(ERROR_NO_MORE_ITEMS);
  auto it = key->values.begin();
  // std::advance walks from the first value, so each index costs a walk of that many steps after
  // the reload.
  std::advance(it, index);
  *name = WideFromUtf8(it->second.name);
  if (type) *type = it->second.type;
  return rc;
}

}  // namespace LM::win
