#pragma once
// Build-time packing of resource folders into zip packages. The output
// depends only on the files' relative paths and bytes: entries are sorted,
// every entry carries the same time, owner and mode, and folders get no
// entries of their own. With a password the entries use traditional PKWARE
// encryption, whose per-entry headers are random by design, so only
// packages without a password are byte-for-byte reproducible.

#include <filesystem>
#include <string>
#include <vector>

namespace LM::pack {

// The time every entry carries: 2000-01-01 00:00:00 UTC. The zip format's
// DOS time is local time, so the packer runs with TZ=UTC.
inline constexpr long long kEntryTime = 946684800;
inline constexpr unsigned long long kMaxFileBytes = 64ull << 20;

struct PackageFile {
  std::string archivePath;  // relative, "/"-separated, UTF-8
  std::filesystem::path source;
};

// The regular files under each folder (links followed, names starting with
// "." skipped), keyed by their path relative to that folder, all folders
// merged at the package root and sorted bytewise. False with a message for a
// folder that cannot be read, a path that two folders both provide, or a
// path that is not printable ASCII (zip readers in the C locale drop other
// names).
bool CollectPackageFiles(const std::vector<std::filesystem::path>& folders,
                         std::vector<PackageFile>* files, std::string* error);

// Writes the package through a temporary file beside `output` and a rename,
// so a failed run leaves no partial package. An empty password writes a
// plain package.
bool WriteZipPackage(const std::filesystem::path& output, const std::vector<PackageFile>& files,
                     const std::string& password, std::string* error);

}  // namespace LM::pack
