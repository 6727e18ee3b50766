#include "common/seven_zip_archive.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/string_conversion.h"

namespace LM {
namespace {

struct ReaderDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::uint64_t kReserveStep = 4 * 1024 * 1024;

// libarchive turns the archive's UTF-16 names into text of the current
// locale; under the plain "C" locale every name outside ASCII would be lost.
// The thread reads in UTF-8 while it decodes, whatever the process's locale.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale() : utf8_(::newlocale(LC_ALL_MASK, "C.UTF-8", nullptr)) {
    if (utf8_ != nullptr) previous_ = ::uselocale(utf8_);
  }
  ~ScopedUtf8Locale() {
    if (utf8_ == nullptr) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = nullptr;
};

std::unique_ptr<C7zArchive> Fail(C7zFailure why, C7zFailure* failure) {
  if (failure != nullptr) *failure = why;
  return nullptr;
}

// The whole of a regular file of at most `limit` bytes.
C7zFailure ReadRegularFile(const std::string& path, std::uint64_t limit,
                           std::vector<std::uint8_t>* bytes) {
  // Non-blocking until fstat shows a regular file: a pipe or device named
  // as the archive must not hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return C7zFailure::kUnreadable;
  C7zFailure result = C7zFailure::kNone;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    result = C7zFailure::kUnreadable;
  } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
    result = C7zFailure::kTooLarge;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    result = C7zFailure::kUnreadable;
  } else {
    bytes->resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A file that shrank under us is a short read, never a shorter archive.
    if (done != bytes->size()) result = C7zFailure::kUnreadable;
  }
  ::close(fd);
  return result;
}

}  // namespace

std::unique_ptr<C7zArchive> C7zArchive::OpenMemory(const void* bytes, std::size_t length,
                                                   C7zFailure* failure,
                                                   const C7zLimits& limits) {
  if (failure != nullptr) *failure = C7zFailure::kNone;
  if (bytes == nullptr || length == 0) return Fail(C7zFailure::kNotArchive, failure);
  const ScopedUtf8Locale utf8;
  Reader reader(archive_read_new());
  if (!reader || archive_read_support_format_7zip(reader.get()) != ARCHIVE_OK ||
      archive_read_open_memory(reader.get(), bytes, length) != ARCHIVE_OK) {
    return Fail(C7zFailure::kNotArchive, failure);
  }
  std::unique_ptr<C7zArchive> result(new C7zArchive);
  std::uint64_t decoded = 0;
  std::uint32_t index = 0;
  std::vector<std::uint8_t> chunk(kReadChunk);
  for (;; ++index) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      return Fail(index == 0 ? C7zFailure::kNotArchive : C7zFailure::kDamaged, failure);
    }
    if (index >= limits.max_entries) return Fail(C7zFailure::kTooManyEntries, failure);
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) continue;
    if (type != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
      ++result->special_entries_;
      continue;
    }
    C7zEntry item;
    item.index = index;
    if (const char* name = archive_entry_pathname_utf8(entry)) {
      item.name = UTF8ToUnicode(name);
    } else if (const wchar_t* wide = archive_entry_pathname_w(entry)) {
      item.name = wide;
    }
    if (archive_entry_size_is_set(entry)) {
      const la_int64_t declared = archive_entry_size(entry);
      if (declared < 0) return Fail(C7zFailure::kDamaged, failure);
      if (static_cast<std::uint64_t>(declared) > limits.max_decoded_bytes - decoded) {
        return Fail(C7zFailure::kTooLarge, failure);
      }
      // Room for what is declared, up to a step: the bytes decide the rest.
      item.data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared, kReserveStep)));
    }
    for (;;) {
      const la_ssize_t n = archive_read_data(reader.get(), chunk.data(), chunk.size());
      if (n < 0) return Fail(C7zFailure::kDamaged, failure);
      if (n == 0) break;
      // The declared size is the archive's word; the decoded bytes are counted.
      decoded += static_cast<std::uint64_t>(n);
      if (decoded > limits.max_decoded_bytes) return Fail(C7zFailure::kTooLarge, failure);
      item.data.insert(item.data.end(), chunk.begin(), chunk.begin() + n);
    }
    item.size = item.data.size();
    result->entries_.push_back(std::move(item));
  }
  return result;
}

std::unique_ptr<C7zArchive> C7zArchive::OpenFile(const std::string& path, C7zFailure* failure) {
  std::vector<std::uint8_t> bytes;
  const C7zFailure read = ReadRegularFile(path, kMaxDecodedBytes, &bytes);
  if (read != C7zFailure::kNone) return Fail(read, failure);
  return OpenMemory(bytes.data(), bytes.size(), failure);
}

std::unique_ptr<C7zArchive> C7zArchive::OpenFile(const std::wstring& path, C7zFailure* failure) {
  return OpenFile(UnicodeToUTF8(path), failure);
}

const C7zEntry* C7zArchive::FindIndex(std::uint32_t index) const {
  for (const C7zEntry& entry : entries_) {
    if (entry.index == index) return &entry;
  }
  return nullptr;
}

}  // namespace LM
