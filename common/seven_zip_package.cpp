#include "common/seven_zip_package.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/string_conversion.h"

namespace LM {
namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;
constexpr char kTempPrefix[] = ".lumo-save-";

class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() { reset(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now; false when the close reported a failed write.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

// The steps of an entry's name below the target; false when the name is empty,
// absolute or climbs out. Both separators count: archives made on Windows use
// "\", and "..\x" must not slip through as a plain name.
bool SplitEntryName(const std::wstring& name, std::vector<std::string>* steps) {
  steps->clear();
  if (name.empty() || name.front() == L'/' || name.front() == L'\\') return false;
  std::wstring step;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    const wchar_t c = i < name.size() ? name[i] : L'/';
    if (c == L'\0') return false;
    if (c != L'/' && c != L'\\') {
      step.push_back(c);
      continue;
    }
    if (step == L"..") return false;
    if (!step.empty() && step != L".") steps->push_back(UnicodeToUTF8(step));
    step.clear();
  }
  return !steps->empty();
}

// The folder `name` inside `parent`, made when missing; a link there is
// never followed.
int OpenChildFolder(int parent, const std::string& name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    if (::mkdirat(parent, name.c_str(), kFolderMode) != 0 && errno != EEXIST) return -1;
    fd = ::openat(parent, name.c_str(), kFlags);
  }
  return fd;
}

// Makes `path` and its missing parents.
bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    const std::string part = path.substr(0, at);
    struct stat info {};
    // Existing folders are passed over first: making them may be refused
    // where they may still be entered.
    if (::stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    if (::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `data` beside `name` in `folder` and renames it over the name, which
// replaces a link there rather than writing through it.
bool ReplaceFileIn(int folder, const std::string& name, const std::vector<std::uint8_t>& data,
                   std::mt19937_64& random) {
  static constexpr char kSymbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string temp;
  ScopedFd file;
  for (int attempt = 0; attempt < 16 && file.get() < 0; ++attempt) {
    temp = kTempPrefix;
    for (int i = 0; i < 12; ++i) temp.push_back(kSymbols[random() % (sizeof kSymbols - 1)]);
    file.reset(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        kFileMode));
    if (file.get() < 0 && errno != EEXIST) return false;
  }
  if (file.get() < 0) return false;
  // On disk before the rename, so a crash cannot leave a cut file in its place.
  bool written = WriteAll(file.get(), data) && ::fchmod(file.get(), kFileMode) == 0 &&
                 ::fsync(file.get()) == 0;
  written = file.Close() && written;
  if (!written || ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
    ::unlinkat(folder, temp.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

C7zPackage::C7zPackage() = default;
C7zPackage::~C7zPackage() = default;

bool C7zPackage::Opened(std::unique_ptr<C7zArchive> archive, C7zFailure failure) {
  archive_ = std::move(archive);
  count_ = archive_ ? static_cast<std::uint32_t>(archive_->entries().size()) : 0;
  failure_ = archive_ ? C7zFailure::kNone : failure;
  return archive_ != nullptr;
}

bool C7zPackage::Failed(C7zFailure failure) {
  failure_ = failure;
  return false;
}

bool C7zPackage::OpenFile(const std::wstring& path) {
  Close();
  C7zFailure failure = C7zFailure::kNone;
  auto archive = C7zArchive::OpenFile(path, &failure);
  return Opened(std::move(archive), failure);
}

bool C7zPackage::OpenMemory(const void* bytes, std::size_t length) {
  Close();
  C7zFailure failure = C7zFailure::kNone;
  auto archive = C7zArchive::OpenMemory(bytes, length, &failure);
  return Opened(std::move(archive), failure);
}

void C7zPackage::Close() {
  archive_.reset();
  count_ = 0;
  target_.clear();
}

bool C7zPackage::ExtractAll() {
  if (!archive_ || count_ == 0) return Failed(C7zFailure::kNoArchive);
  if (target_.empty()) return Failed(C7zFailure::kWriteFailed);
  if (archive_->special_entries() != 0) return Failed(C7zFailure::kUnsafeEntry);
  // Every name is checked before the first file is written.
  const std::vector<C7zEntry>& entries = archive_->entries();
  std::vector<std::vector<std::string>> paths(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!SplitEntryName(entries[i].name, &paths[i])) return Failed(C7zFailure::kUnsafeEntry);
  }
  std::string target = UnicodeToUTF8(target_);
  for (char& c : target) {
    if (c == '\\') c = '/';
  }
  if (!MakeFolders(target)) return Failed(C7zFailure::kWriteFailed);
  ScopedFd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return Failed(C7zFailure::kWriteFailed);
  std::mt19937_64 random(std::random_device{}());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::vector<std::string>& steps = paths[i];
    ScopedFd folder(::dup(root.get()));
    for (std::size_t k = 0; k + 1 < steps.size() && folder.get() >= 0; ++k) {
      folder.reset(OpenChildFolder(folder.get(), steps[k]));
    }
    if (folder.get() < 0 || !ReplaceFileIn(folder.get(), steps.back(), entries[i].data, random)) {
      return Failed(C7zFailure::kWriteFailed);
    }
  }
  failure_ = C7zFailure::kNone;
  return true;
}

}  // namespace LM
