#include "platform/resource/package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

namespace LM {
namespace {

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
    if (static_cast<int64_t>(data.size()) + got > kMaxPackageEntryBytes) return false;
    data.append(chunk, static_cast<size_t>(got));
  }
  if (got < 0) return false;
  *bytes = std::move(data);
  return true;
}

}  // namespace

std::string PackagePath(const std::string& folder, int number) {
  if (number < 1) return {};
  return folder + "res/ui" + std::to_string(number) + ".zip";
}

void ClearRecord(ResourceRecord* record) {
  if (!record) return;
  record->data = nullptr;
  record->unused = 0;
  record->size = 0;
}

bool BytesToRecord(const std::string& bytes, ResourceRecord* record) {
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
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            info.st_size <= kMaxPackageBytes;
  const size_t size = ok ? static_cast<size_t>(info.st_size) : 0;
  char* block = ok ? static_cast<char*>(std::malloc(size)) : nullptr;
  size_t done = 0;
  while (block && done < size) {
    ssize_t got = ::read(fd, block + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // an error, or the file shrank under us
    done += static_cast<size_t>(got);
  }
  ::close(fd);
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
  std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
  if (!reader) return false;
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), packagePath.c_str(), 64 * 1024) != ARCHIVE_OK)
    return false;
  const std::string withDot = wanted + ".";
  std::string byExtension;
  bool haveByExtension = false;
  archive_entry* entry = nullptr;
  int status;
  // ARCHIVE_WARN: a name the current locale cannot show; its UTF-8 form is kept.
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* utf8 = archive_entry_pathname_utf8(entry);
    std::string key = EntryKey(utf8 ? utf8 : archive_entry_pathname(entry));
    if (key == wanted) return ReadEntryData(reader.get(), bytes);
    if (!haveByExtension && key.size() > withDot.size() &&
        key.compare(0, withDot.size(), withDot) == 0 &&
        key.find('/', withDot.size()) == std::string::npos) {
      haveByExtension = ReadEntryData(reader.get(), &byExtension);
    }
  }
  if (!haveByExtension) return false;
  *bytes = std::move(byExtension);
  return true;
}

}  // namespace LM
