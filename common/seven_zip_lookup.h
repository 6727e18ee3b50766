#pragma once
// A flat interface over an open archive handle (C7zArchive::OpenMemory or
// OpenFile, released with C7zClose). Entries are addressed by their index in
// the archive's table. Each call gives kC7zOk, or kC7zFailed for a null
// handle or an unknown entry.

#include <cstdint>
#include <string>

#include "common/seven_zip_archive.h"

namespace LM {

constexpr std::uint32_t kC7zOk = 0;
constexpr std::uint32_t kC7zFailed = 0x10000;

std::uint32_t C7zGetCount(const C7zArchive* handle, std::uint32_t* count);
std::uint32_t C7zGetSize(const C7zArchive* handle, std::uint32_t index, std::uint64_t* size);
// The entry whose whole name equals `name` (a prefix is no match).
std::uint32_t C7zFindName(const C7zArchive* handle, const std::wstring& name,
                          std::uint32_t* index, std::uint64_t* size);
std::uint32_t C7zFindNameA(const C7zArchive* handle, const char* name, std::uint32_t* index,
                           std::uint64_t* size);
// Copies the entry's size bytes into `data`.
std::uint32_t C7zGetData(const C7zArchive* handle, std::uint32_t index, void* data);
// As C7zGetData, and the name with its terminating NUL into `name`
// (C7zGetNameLength characters).
std::uint32_t C7zGetDataAndName(const C7zArchive* handle, std::uint32_t index, void* data,
                                wchar_t* name);
// The name's length in characters, the NUL included.
std::uint32_t C7zGetNameLength(const C7zArchive* handle, std::uint32_t index,
                               std::uint32_t* length);
std::uint32_t C7zClose(C7zArchive* handle);

}  // namespace LM
