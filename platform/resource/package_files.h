#pragma once
// Reading the package files that lie in the program folder: a whole package
// into a record, or one entry of it.

#include <cstdint>
#include <string>

#include "platform/resource/resource_module.h"

namespace LM {

// Bounds that keep a damaged or hostile file from taking the process' memory.
inline constexpr int64_t kMaxPackageBytes = int64_t{256} << 20;
inline constexpr int64_t kMaxPackageEntryBytes = int64_t{64} << 20;

// "<folder>res/ui<number>.zip" (folder ends with "/"); empty below 1.
std::string PackagePath(const std::string& folder, int number);

// Empties the record without freeing anything.
void ClearRecord(ResourceRecord* record);

// Copies bytes into a new malloc'd block held by the record. An empty input
// gives an empty record and false.
bool BytesToRecord(const std::string& bytes, ResourceRecord* record);

// The regular file at path, whole, into a new malloc'd block held by the
// record. A missing, empty, oversized or unreadable file leaves it empty.
bool ReadFileToRecord(const std::string& path, ResourceRecord* record);

// The package entry named `stem` or, when there is none, the first one named
// `stem` + "." + an extension. Names compare with ASCII case ignored and "\"
// taken as "/".
bool ReadPackageEntry(const std::string& packagePath, const std::string& stem,
                      std::string* bytes);

}  // namespace LM
