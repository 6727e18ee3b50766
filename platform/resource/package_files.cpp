/*
 * Reads the program folder's packages, ZIP archives read with libarchive, and plain files, into
 * strings or into malloc'd ResourceRecord blocks. ReadPackageEntry first asks CachedPackageAt for
 * the whole archive held in memory, keyed by path and checked against the file's device, inode,
 * size and modification time; FindInPackage answers from that copy. When there is no copy (the
 * package is too big, can't be stat'ed or failed to load), one pass over the archive looks for the
 * entry. EntryKey normalises names on both sides.
 */
#include "platform/resource/package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

namespace LM {
namespace {

// Example: "\UI\Logo.PNG" becomes "ui/logo.png". Only ASCII A to Z are lowered, and a null name
// gives an empty key.
std::string EntryKey(const char* name) {
  std::string key = name ? name : "";
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (!key.empty() && key.front() == '/') key.erase(0, 1);
  return key;
}

struct ReaderFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// Reads the current entry's data; false when it is damaged, needs a password
// or grows past the entry bound.
bool ReadEntryData(archive* reader, std::string* bytes) {
  std::string data;
  char chunk[64 * 1024];
  la_ssize_t got;
  while ((got = archive_read_data(reader, chunk, sizeof chunk)) > 0) {
    // The bound is checked before each append, so data past kMaxPackageEntryBytes is never held.
    if (static_cast<int64_t>(data.size()) + got > kMaxPackageEntryBytes) return false;
    data.append(chunk, static_cast<size_t>(got));
  }
  // archive_read_data gives 0 at the entry's end and a negative status on damaged or encrypted
  // data; then *bytes is left as it was.
  if (got < 0) return false;
  *bytes = std::move(data);
  return true;
}

// A package read whole once: the start-up asks the same package for a dozen
// pictures, and each lookup used to walk the archive from its start. Only
// small packages are kept; a file changed on disk is read again.
constexpr int64_t kMaxCachedPackageBytes = int64_t{8} << 20;

struct PackageIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  // Size and nanosecond modification time catch a file rewritten in place, which keeps the same
  // device and inode.
  int64_t modifiedNs = 0;
  bool operator==(const PackageIdentity&) const = default;
};

struct CachedPackage {
  PackageIdentity identity;
  // Regular entries in archive order: key, and the data when it could be read.
  std::vector<std::pair<std::string, std::optional<std::string>>> entries;
  // emplace keeps the first index for a repeated key, so the earliest entry of a name wins, as it
  // does in the single pass.
  std::unordered_map<std::string, size_t> firstByKey;
};

std::optional<PackageIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  // Anything not a regular file, or missing, gives none, and the cache then drops its copy.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return PackageIdentity{info.st_dev, info.st_ino, info.st_size,
                         int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

std::unique_ptr<archive, ReaderFree> OpenPackage(const std::string& packagePath) {
  std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
  if (!reader) return nullptr;
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), packagePath.c_str(), 64 * 1024) != ARCHIVE_OK)
    return nullptr;
  return reader;
}

// ARCHIVE_WARN: a name the current locale cannot show; its UTF-8 form is kept.
bool NextRegularEntry(archive* reader, std::string* key) {
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    // Directories, links and other non-regular entries are skipped.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* utf8 = archive_entry_pathname_utf8(entry);
    *key = EntryKey(utf8 ? utf8 : archive_entry_pathname(entry));
    return true;
  }
  // End of archive and a fatal error both end the walk here, so a damaged archive simply yields
  // fewer entries.
  return false;
}

std::shared_ptr<const CachedPackage> LoadPackage(const std::string& packagePath,
                                                 const PackageIdentity& identity) {
  auto reader = OpenPackage(packagePath);
  if (!reader) return nullptr;
  auto package = std::make_shared<CachedPackage>();
  package->identity = identity;
  std::string key;
  while (NextRegularEntry(reader.get(), &key)) {
    std::string data;
    std::optional<std::string> bytes;
    // An unreadable entry is still listed, with no data, so an exact lookup of its name fails
    // instead of falling to a later duplicate or an extension match.
    if (ReadEntryData(reader.get(), &data)) bytes = std::move(data);
    package->firstByKey.emplace(key, package->entries.size());
    package->entries.emplace_back(std::move(key), std::move(bytes));
  }
  return package;
}

std::shared_ptr<const CachedPackage> CachedPackageAt(const std::string& packagePath) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const CachedPackage>> packages;
  // The stat runs before the lock is taken; the identity then decides whether the kept copy still
  // holds.
  const std::optional<PackageIdentity> identity = IdentityOf(packagePath);
  std::lock_guard lock(mutex);
  // A vanished or oversized package is dropped so that a stale copy never answers; the caller then
  // walks the archive itself.
  if (!identity || identity->size > kMaxCachedPackageBytes) {
    packages.erase(packagePath);
    return nullptr;
  }
  auto found = packages.find(packagePath);
  if (found != packages.end() && found->second->identity == *identity) return found->second;
  // Loading runs under the lock, so concurrent callers wait for one load instead of reading the
  // archive twice; callers holding a replaced copy keep it alive through their shared_ptr.
  std::shared_ptr<const CachedPackage> package = LoadPackage(packagePath, *identity);
  if (package) {
    packages[packagePath] = package;
  } else {
    packages.erase(packagePath);
  }
  return package;
}

bool FindInPackage(const CachedPackage& package, const std::string& wanted, std::string* bytes) {
  if (auto exact = package.firstByKey.find(wanted); exact != package.firstByKey.end()) {
    const std::optional<std::string>& data = package.entries[exact->second].second;
    if (!data) return false;
    *bytes = *data;
    return true;
  }
  // The fallback takes the first entry in archive order named wanted + "." + a suffix with no
  // further "/". Example: "logo" matches "logo.png", but not "logo." or "logo.d/x". Entries
  // without data are passed over.
  const std::string withDot = wanted + ".";
  for (const auto& [key, data] : package.entries) {
    if (data && key.size() > withDot.size() && key.compare(0, withDot.size(), withDot) == 0 &&
        key.find('/', withDot.size()) == std::string::npos) {
      *bytes = *data;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string PackagePath(const std::string& folder, int number) {
  // Example: folder "/opt/app/" and number 2 give "/opt/app/res/ui2.zip".
  if (number < 1) return {};
  return folder + "res/ui" + std::to_string(number) + ".zip";
}

void ClearRecord(ResourceRecord* record) {
  if (!record) return;
  // Only the fields are reset; the caller frees any block the record held beforehand.
  record->data = nullptr;
  record->unused = 0;
  record->size = 0;
}

bool BytesToRecord(const std::string& bytes, ResourceRecord* record) {
  // Clearing first means every false return leaves an empty record.
  ClearRecord(record);
  if (!record || bytes.empty()) return false;
  void* block = std::malloc(bytes.size());
  if (!block) return false;
  std::memcpy(block, bytes.data(), bytes.size());
  record->data = block;
  record->size = static_cast<int64_t>(bytes.size());
  return true;
}

bool ReadFileToRecord(const std::string& path, ResourceRecord* record) {
  ClearRecord(record);
  if (!record || path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // The size comes from fstat on the open descriptor, so it belongs to the file being read. Empty
  // files and ones over kMaxPackageBytes are refused before any allocation.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            info.st_size <= kMaxPackageBytes;
  const size_t size = ok ? static_cast<size_t>(info.st_size) : 0;
  char* block = ok ? static_cast<char*>(std::malloc(size)) : nullptr;
  size_t done = 0;
  while (block && done < size) {
    ssize_t got = ::read(fd, block + done, size - done);
    // A read interrupted by a signal is retried, and short reads go on until `size` bytes are in.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // an error, or the file shrank under us
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  // A file that shrank leaves done below size and fails; one that grew is read only to the size
  // fstat gave.
  if (!block || done != size) {
    std::free(block);
    return false;
  }
  record->data = block;
  record->size = static_cast<int64_t>(size);
  return true;
}

bool ReadPackageEntry(const std::string& packagePath, const std::string& stem,
                      std::string* bytes) {
  const std::string wanted = EntryKey(stem.c_str());
  if (wanted.empty() || !bytes) return false;
  if (std::shared_ptr<const CachedPackage> package = CachedPackageAt(packagePath))
    return FindInPackage(*package, wanted, bytes);

  // A package too big to keep is walked for the one entry.
  auto reader = OpenPackage(packagePath);
  if (!reader) return false;
  const std::string withDot = wanted + ".";
  std::string byExtension;
  bool haveByExtension = false;
  std::string key;
  while (NextRegularEntry(reader.get(), &key)) {
    // An exact name wins at once, even over an extension match already read, and its read result
    // is the answer.
    if (key == wanted) return ReadEntryData(reader.get(), bytes);
    if (!haveByExtension && key.size() > withDot.size() &&
        key.compare(0, withDot.size(), withDot) == 0 &&
        key.find('/', withDot.size()) == std::string::npos) {
      // The single pass can't come back, so the first extension match is read as it passes; if
      // that read fails, a later match gets its turn.
      haveByExtension = ReadEntryData(reader.get(), &byExtension);
    }
  }
  if (!haveByExtension) return false;
  *bytes = std::move(byExtension);
  return true;
}

}  // namespace LM
