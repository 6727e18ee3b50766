/*
 * Flat status-code calls over a decoded C7zArchive: counting entries, finding one by name, copying
 * an entry's bytes and name, and deleting the handle. Each index is looked up through FindIndex, a
 * linear scan, so an index held by a folder or a special entry is unknown.
 */
#include "common/seven_zip_lookup.h"

#include <cstring>

#include "common/string_conversion.h"

namespace LM {

std::uint32_t C7zGetCount(const C7zArchive* handle, std::uint32_t* count) {
  if (handle == nullptr || count == nullptr) return kC7zFailed;
  *count = static_cast<std::uint32_t>(handle->entries().size());
  return kC7zOk;
}

std::uint32_t C7zGetSize(const C7zArchive* handle, std::uint32_t index, std::uint64_t* size) {
  const C7zEntry* entry = handle != nullptr ? handle->FindIndex(index) : nullptr;
  if (entry == nullptr || size == nullptr) return kC7zFailed;
  *size = entry->size;
  return kC7zOk;
}

std::uint32_t C7zFindName(const C7zArchive* handle, const std::wstring& name,
                          std::uint32_t* index, std::uint64_t* size) {
  if (handle == nullptr || index == nullptr || size == nullptr) return kC7zFailed;
  for (const C7zEntry& entry : handle->entries()) {
    // The comparison is exact and case-sensitive, and the first entry in archive order with the
    // name wins.
    if (entry.name == name) {
      *index = entry.index;
      *size = entry.size;
      return kC7zOk;
    }
  }
  return kC7zFailed;
}

std::uint32_t C7zFindNameA(const C7zArchive* handle, const char* name, std::uint32_t* index,
                           std::uint64_t* size) {
  if (name == nullptr) return kC7zFailed;
  return C7zFindName(handle, UTF8ToUnicode(name), index, size);
}

std::uint32_t C7zGetData(const C7zArchive* handle, std::uint32_t index, void* data) {
  const C7zEntry* entry = handle != nullptr ? handle->FindIndex(index) : nullptr;
  // A null buffer is accepted only for an entry with no bytes; otherwise the caller must provide
  // room for size bytes.
  if (entry == nullptr || (data == nullptr && !entry->data.empty())) return kC7zFailed;
  if (!entry->data.empty()) std::memcpy(data, entry->data.data(), entry->data.size());
  return kC7zOk;
}

std::uint32_t C7zGetDataAndName(const C7zArchive* handle, std::uint32_t index, void* data,
                                wchar_t* name) {
  // The data is copied first, so a failure there leaves the name buffer unwritten.
  if (name == nullptr || C7zGetData(handle, index, data) != kC7zOk) return kC7zFailed;
  const C7zEntry* entry = handle->FindIndex(index);
  std::memcpy(name, entry->name.c_str(), (entry->name.size() + 1) * sizeof(wchar_t));
  return kC7zOk;
}

std::uint32_t C7zGetNameLength(const C7zArchive* handle, std::uint32_t index,
                               std::uint32_t* length) {
  const C7zEntry* entry = handle != nullptr ? handle->FindIndex(index) : nullptr;
  if (entry == nullptr || length == nullptr) return kC7zFailed;
  *length = static_cast<std::uint32_t>(entry->name.size() + 1);
  return kC7zOk;
}

std::uint32_t C7zClose(C7zArchive* handle) {
  if (handle == nullptr) return kC7zFailed;
  // The handle must not be used afterwards.
  delete handle;
  return kC7zOk;
}

}  // namespace LM
