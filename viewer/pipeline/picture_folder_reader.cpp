#include "viewer/pipeline/picture_folder_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/native_path.h"
#include "platform/win/os/file_replace.h"
#include "viewer/pipeline/natural_compare.h"

namespace LM {

namespace {

// Regular files only (a link counts by its target): a FIFO or a device given
// to the loader would block it or read without end.
bool IsRegularEntry(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  if (fstatat(dirfd(dir), entry.d_name, &info, 0) != 0) return false;
  return S_ISREG(info.st_mode);
}

}  // namespace

PictureFolderReader::PictureFolderReader(NamePatterns patterns, NameFilter filter)
    : patterns_(std::move(patterns)), filter_(std::move(filter)) {}

PictureFolderReader::~PictureFolderReader() = default;

bool PictureFolderReader::Open(const std::wstring& folder) {
  names_.clear();
  folder_ = ToNativePath(folder);
  dir_.reset(opendir(folder_.c_str()));
  return dir_ != nullptr;
}

bool PictureFolderReader::Read(std::size_t limit, const std::atomic<bool>* stop) {
  if (!dir_) return true;
  for (std::size_t read = 0; limit == 0 || read < limit; ++read) {
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    const dirent* entry = readdir(dir_.get());
    if (!entry) {
      dir_.reset();
      return true;
    }
    // A save's temporary file, however complete, is never a picture of the
    // folder: listing it would show a copy or a part of the picture saved.
    // One whose save was killed as it took its name is finished here, so
    // that name holds the picture rather than the empty reservation.
    if (win::IsReplaceTempName(entry->d_name)) {
      win::FinishInterruptedSave(folder_, entry->d_name);
      continue;
    }
    const std::wstring name = FromNativePath(entry->d_name);
    if (name == L"." || name == L"..") continue;
    // The cheap text tests first: most entries of a big folder are decided
    // without a stat call.
    if (!patterns_.Matches(name)) continue;
    if (filter_ && !filter_(name)) continue;
    if (!IsRegularEntry(dir_.get(), *entry)) continue;
    names_.push_back(name);
  }
  return false;
}

std::vector<std::wstring> PictureFolderReader::TakeSortedNames() {
  std::vector<std::wstring> names = std::move(names_);
  names_.clear();
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return NaturalLess(a, b); });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace LM
