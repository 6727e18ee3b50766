#include "viewer/pipeline/disc_files.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/directory_ops.h"
#include "common/file_system_ops.h"
#include "common/file_time.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/string_utils.h"
#include "platform/win/os/file_replace.h"
#include "viewer/pipeline/folder_listing.h"
#include "viewer/pipeline/picture_folder_reader.h"
#include "viewer/pipeline/recycle_bin.h"

namespace LM {

namespace {

constexpr int kBackgroundNice = 10;

// The folder part of a full path as a list keeps it: one trailing "/", and
// the root stays "/" rather than becoming an empty folder (which would mean
// the current folder).
std::wstring ListFolderOf(const std::wstring& path) {
  std::wstring folder;
  if (!GetFullPathFolder(path, folder) || folder.empty()) return {};
  folder = TrimTrailingSeparators(folder);
  if (folder.back() != L'/') folder += L'/';
  return folder;
}

std::vector<std::wstring> SplitPatterns(const std::wstring& patterns) {
  std::vector<std::wstring> parts;
  SplitCommandLine(patterns, parts);
  return parts;
}

// Size and times straight from the file: a name may hold "*" or "?" on Linux,
// so a pattern lookup of the path could answer for another file.
struct FileFacts {
  std::int64_t size = 0;
  FILETIME creation;
  FILETIME lastWrite;
};

bool ReadFileFacts(const std::wstring& path, FileFacts& facts) {
  struct statx info {};
  if (statx(AT_FDCWD, ToNativePath(path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return false;
  }
  facts.size = S_ISDIR(info.stx_mode) ? 0 : static_cast<std::int64_t>(info.stx_size);
  facts.lastWrite = TimespecToFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
  facts.creation = (info.stx_mask & STATX_BTIME)
                       ? TimespecToFileTime(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
                       : facts.lastWrite;
  return true;
}

// Reading a folder in the background gives way to the decode and the paint
// of the picture the user waits for; on a busy machine the list comes later.
void YieldToForeground(const char* name) {
  pthread_setname_np(pthread_self(), name);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
}

}  // namespace

struct CDiscFiles::Listing {
  explicit Listing(std::unique_ptr<PictureFolderReader> folder) : reader(std::move(folder)) {}

  std::unique_ptr<PictureFolderReader> reader;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  bool done = false;
  std::vector<std::wstring> names;
};

struct CDiscFiles::Rescanning {
  std::wstring folder;
  NamePatterns patterns;
  NameFilter filter;
  std::function<void()> listed;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  // Asked again while reading: what was read may already be out of date.
  bool again = false;
  bool done = false;
  bool readable = false;
  std::vector<std::wstring> names;
};

CDiscFiles::CDiscFiles(NameFilter filter) : filter_(std::move(filter)) {}

CDiscFiles::~CDiscFiles() {
  StopListing();
  StopRescan();
}

void CDiscFiles::StopRescan() {
  if (rescan_) rescan_->stop = true;
  if (rescanThread_.joinable()) rescanThread_.join();
  rescan_.reset();
}

void CDiscFiles::StopListing() {
  if (listing_) listing_->stop = true;
  if (listingThread_.joinable()) listingThread_.join();
  listing_.reset();
  deletedWhileListing_.clear();
}

bool CDiscFiles::Open(const std::wstring& path) {
  StopListing();
  StopRescan();
  current_ = -1;
  names_.clear();
  pending_.clear();
  hasPending_ = false;
  folder_ = ListFolderOf(path);
  std::wstring name;
  if (!GetFullPathFileName(path, name) || name.empty()) return false;
  // An empty file may be the name a save reserved and was killed before it
  // could fill: finished before the picture is read, not called damaged.
  struct stat found {};
  if (!folder_.empty() && ::stat(ToNativePath(path).c_str(), &found) == 0 &&
      S_ISREG(found.st_mode) && found.st_size == 0) {
    win::FinishInterruptedSaves(ToNativePath(folder_));
  }
  names_.push_back(name);
  current_ = 0;
  return true;
}

bool CDiscFiles::ListFolder(const std::wstring& patterns, std::vector<std::wstring>& names) const {
  std::vector<std::wstring> parts = SplitPatterns(patterns);
  return ListPictureNames(folder_, NamePatterns::FromParts(parts), filter_, names);
}

bool CDiscFiles::ReadyForPatterns(const std::wstring& patterns) {
  if (patterns_.empty()) patterns_ = patterns;
  if (!folder_.empty() && !IsDirectory(folder_)) return false;
  if (folder_.empty()) {
    if (!GetCurrentFolder(folder_)) return false;
    if (folder_.empty() || folder_.back() != L'/') folder_ += L'/';
  }
  return !patterns.empty();
}

void CDiscFiles::MergeListed(std::vector<std::wstring> listed) {
  if (listed.empty()) return;
  const std::wstring remembered =
      (current_ >= 0 && current_ < static_cast<int>(names_.size())) ? names_[current_] : L"";
  // Names already held (the opened file, which need not exist) stay.
  for (const std::wstring& name : names_) InsertSortedName(listed, name);
  names_.swap(listed);
  if (!remembered.empty()) current_ = std::max(FindSortedName(names_, remembered), 0);
}

HRESULT CDiscFiles::AddPatterns(const std::wstring& patterns) {
  StopListing();
  if (!ReadyForPatterns(patterns)) return E_FAIL;
  std::vector<std::wstring> listed;
  if (!ListFolder(patterns, listed)) return E_FAIL;
  MergeListed(std::move(listed));
  changed_ = false;
  return S_OK;
}

HRESULT CDiscFiles::AddPatternsInBackground(const std::wstring& patterns,
                                            std::function<void()> listed) {
  StopListing();
  if (!ReadyForPatterns(patterns)) return E_FAIL;
  auto reader = std::make_unique<PictureFolderReader>(
      NamePatterns::FromParts(SplitPatterns(patterns)), filter_);
  // Opened here, so an unreadable folder fails as it does in AddPatterns.
  if (!reader->Open(folder_)) return E_FAIL;
  changed_ = false;
  if (reader->Read(foregroundEntries_)) {
    MergeListed(reader->TakeSortedNames());
    return S_OK;
  }
  listing_ = std::make_shared<Listing>(std::move(reader));
  listingThread_ = std::thread([listing = listing_, listed = std::move(listed)] {
    YieldToForeground("FolderListing");
    if (!listing->reader->Read(0, &listing->stop)) return;
    std::vector<std::wstring> names = listing->reader->TakeSortedNames();
    listing->reader.reset();
    {
      std::lock_guard lock(listing->mutex);
      listing->names = std::move(names);
      listing->done = true;
    }
    if (listed) listed();
  });
  return S_OK;
}

int CDiscFiles::TakeListing(unsigned* index) {
  if (!listing_) return 1;
  std::vector<std::wstring> listed;
  {
    std::lock_guard lock(listing_->mutex);
    if (!listing_->done) return 1;
    listed = std::move(listing_->names);
  }
  std::vector<std::wstring> deleted = std::move(deletedWhileListing_);
  StopListing();
  for (const std::wstring& name : deleted) {
    const int position = FindSortedName(listed, name);
    if (position >= 0) listed.erase(listed.begin() + position);
  }
  std::wstring shown;
  if (index && *index < names_.size()) shown = names_[*index];
  MergeListed(std::move(listed));
  if (index) {
    const int position = shown.empty() ? -1 : FindSortedName(names_, shown);
    *index = static_cast<unsigned>(position >= 0 ? position : std::max(current_, 0));
    SetCurrentIndex(static_cast<int>(*index));
  }
  return 0;
}

int CDiscFiles::SetOwnerWindow(HWND owner) {
  owner_ = owner;
  return 0;
}

HWND CDiscFiles::GetOwnerWindow() { return owner_; }

int CDiscFiles::SetProgress(IInternalFilesProgress* /*progress*/) { return 0; }

int CDiscFiles::GetCount(int* count) {
  if (count) *count = static_cast<int>(names_.size());
  return 0;
}

bool CDiscFiles::ListedPath(int index, std::wstring* path) const {
  if (static_cast<unsigned>(index) >= names_.size() || !path) return false;
  *path = folder_ + names_[index];
  return true;
}

int CDiscFiles::GetPath(int index, std::wstring* path) {
  if (!ListedPath(index, path)) return 1;
  current_ = index;
  return 0;
}

int CDiscFiles::GetCurrentIndex() { return std::max(current_, 0); }

int CDiscFiles::SetCurrentIndex(int index) {
  if (static_cast<unsigned>(index) >= names_.size()) return 1;
  current_ = index;
  return 0;
}

bool CDiscFiles::SplitListedPath(const std::wstring& path, std::wstring& folder,
                                 std::wstring& name) const {
  // The common case, the list's own folder and a plain name, needs no
  // resolving: the folder is already absolute and clean.
  if (!folder_.empty() && path.size() > folder_.size() && path.starts_with(folder_)) {
    const std::wstring_view rest = std::wstring_view(path).substr(folder_.size());
    if (rest.find_first_of(L"/\\") == std::wstring_view::npos && rest != L"." && rest != L"..") {
      folder = folder_;
      name = rest;
      return true;
    }
  }
  folder = ListFolderOf(path);
  return !folder.empty() && GetFullPathFileName(path, name) && !name.empty();
}

int CDiscFiles::IndexOf(const std::wstring& path, int* index) {
  std::wstring folder;
  std::wstring name;
  // Exact comparison: folders that differ in case are different folders here.
  if (!SplitListedPath(path, folder, name) || folder != folder_) return 1;
  const int found = FindSortedName(names_, name);
  if (found < 0) return 1;
  if (index) *index = found;
  return 0;
}

int CDiscFiles::Delete(const std::wstring& path, bool noConfirm, int* index) {
  int found = -1;
  if (IndexOf(path, &found) != 0) return 1;
  const std::wstring listedPath = folder_ + names_[found];
  if (!noConfirm && confirm_ && !confirm_(listedPath)) return 1;
  const win::shell::TrashResult moved = MoveToRecycleBin({listedPath});
  // Never removed another way: what the trash refuses stays where it is.
  if (!moved.ok()) return DeleteAnswerFor(moved.reason);

  Forget(listedPath, index);
  changed_ = true;
  RescanAgain();
  return 0;
}

int CDiscFiles::Forget(const std::wstring& path, int* index) {
  int found = -1;
  if (IndexOf(path, &found) != 0) return 1;
  if (listing_) deletedWhileListing_.push_back(names_[found]);
  names_.erase(names_.begin() + found);
  // The current index keeps naming the same picture when an earlier one goes.
  if (found < current_) --current_;
  if (current_ >= static_cast<int>(names_.size())) current_ = 0;
  if (index) *index = current_;
  return 0;
}

int CDiscFiles::Add(const std::wstring& path, int* index) {
  std::wstring folder;
  std::wstring name;
  if (!SplitListedPath(path, folder, name) || folder != folder_) return 1;
  const int existing = FindSortedName(names_, name);
  if (existing >= 0) {
    if (index) *index = existing;
    return 1;
  }
  const int inserted = InsertSortedName(names_, name);
  if (current_ >= 0 && inserted <= current_) ++current_;
  if (index) *index = inserted;
  changed_ = true;
  RescanAgain();
  return 0;
}

int CDiscFiles::ReplaceExtension(std::wstring* path, const std::wstring& extension) {
  if (!path) return 0;
  const std::size_t separator = path->find_last_of(L"/\\");
  const std::size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
  const std::size_t dot = path->rfind(L'.');
  std::wstring candidate = (dot != std::wstring::npos && dot >= nameStart)
                               ? path->substr(0, dot) + extension
                               : *path + extension;
  if (!PathExists(candidate)) *path = std::move(candidate);
  return 0;
}

int CDiscFiles::MarkChanged() {
  changed_ = true;
  return 0;
}

int CDiscFiles::QueryChanged(bool* changed, void*, void*, void*) {
  if (changed) *changed = changed_;
  return 0;
}

int CDiscFiles::Close() {
  // Nobody will take it now.
  StopListing();
  StopRescan();
  return 0;
}

bool CDiscFiles::IsChanged() { return changed_; }

bool CDiscFiles::IsRedirected() { return false; }

int CDiscFiles::GetRedirectTarget(IInternalFiles** /*target*/) { return 1; }

int CDiscFiles::GetPathAt(int index, std::wstring* path) { return ListedPath(index, path) ? 0 : 1; }

int CDiscFiles::GetFileSize(int index, std::int64_t* size) {
  std::wstring path;
  if (!ListedPath(index, &path)) return 1;
  FileFacts facts;
  if (size) *size = ReadFileFacts(path, facts) ? facts.size : 0;
  return 0;
}

int CDiscFiles::GetCreationTime(int index, FILETIME* time) {
  std::wstring path;
  FileFacts facts;
  if (!ListedPath(index, &path) || !ReadFileFacts(path, facts)) return 1;
  if (time) *time = facts.creation;
  return 0;
}

int CDiscFiles::GetLastWriteTime(int index, FILETIME* time) {
  std::wstring path;
  FileFacts facts;
  if (!ListedPath(index, &path) || !ReadFileFacts(path, facts)) return 1;
  if (time) *time = facts.lastWrite;
  return 0;
}

int CDiscFiles::Reserved1(const std::wstring&) { return 1; }
int CDiscFiles::Reserved2(void*) { return 1; }
int CDiscFiles::Reserved3(void*) { return 1; }
int CDiscFiles::Reserved4(void*, void*, void*, void*) { return 1; }
bool CDiscFiles::Reserved5() { return false; }

bool CDiscFiles::Rescan() {
  if (rescan_) {
    std::vector<std::wstring> fresh;
    bool readable = false;
    {
      std::lock_guard lock(rescan_->mutex);
      if (!rescan_->done) return false;
      fresh = std::move(rescan_->names);
      readable = rescan_->readable;
    }
    StopRescan();
    // A folder unreadable for a moment keeps the names the list has; one
    // gone from the disk has none left, and the list says so at once.
    if (!readable) return !PathExists(folder_) && TakeFresh({});
    return TakeFresh(std::move(fresh));
  }
  if (patterns_.empty()) return false;
  if (!IsDirectory(folder_)) return !PathExists(folder_) && TakeFresh({});
  if (SplitPatterns(patterns_).empty()) return false;
  std::vector<std::wstring> fresh;
  if (!ListFolder(patterns_, fresh)) return false;
  return TakeFresh(std::move(fresh));
}

bool CDiscFiles::TakeFresh(std::vector<std::wstring> fresh) {
  // Exact comparison: a rename that changes only letter case names another
  // file on Linux.
  if (fresh == names_) return false;
  pending_.swap(fresh);
  hasPending_ = true;
  return true;
}

bool CDiscFiles::RescanInBackground(std::function<void()> listed) {
  const std::vector<std::wstring> parts = SplitPatterns(patterns_);
  if (parts.empty() || folder_.empty()) return false;
  if (rescan_) {
    std::lock_guard lock(rescan_->mutex);
    if (!rescan_->done) {
      rescan_->again = true;
      rescan_->listed = std::move(listed);
      return true;
    }
  }
  // A reading done and not taken yet is older than this notice.
  StopRescan();
  rescan_ = std::make_shared<Rescanning>();
  rescan_->folder = folder_;
  rescan_->patterns = NamePatterns::FromParts(parts);
  rescan_->filter = filter_;
  rescan_->listed = std::move(listed);
  StartRescanThread();
  return true;
}

void CDiscFiles::RescanAgain() {
  if (!rescan_) return;
  {
    std::lock_guard lock(rescan_->mutex);
    if (!rescan_->done) {
      rescan_->again = true;
      return;
    }
  }
  // Read before this change: read once more, and its notice (already sent)
  // finds nothing to take.
  std::shared_ptr<Rescanning> old = rescan_;
  StopRescan();
  rescan_ = std::make_shared<Rescanning>();
  rescan_->folder = old->folder;
  rescan_->patterns = old->patterns;
  rescan_->filter = old->filter;
  rescan_->listed = old->listed;
  StartRescanThread();
}

void CDiscFiles::StartRescanThread() {
  try {
    rescanThread_ = std::thread([job = rescan_] { RunRescan(job); });
  } catch (const std::system_error&) {
    // No thread: the list stays as it is until the next notice.
    rescan_.reset();
  }
}

void CDiscFiles::RunRescan(const std::shared_ptr<Rescanning>& job) {
  YieldToForeground("FolderRescan");
  for (;;) {
    PictureFolderReader reader(job->patterns, job->filter);
    const bool readable = reader.Open(job->folder);
    if (readable && !reader.Read(0, &job->stop)) return;
    std::vector<std::wstring> names = reader.TakeSortedNames();
    std::function<void()> listed;
    {
      std::lock_guard lock(job->mutex);
      if (job->stop) return;
      if (job->again) {
        job->again = false;
        continue;
      }
      job->names = std::move(names);
      job->readable = readable;
      job->done = true;
      listed = job->listed;
    }
    if (listed) listed();
    return;
  }
}

int CDiscFiles::ApplyRescan(unsigned* index) {
  if (!index) return 1;
  std::size_t shown = *index;
  *index = 0;
  // Without a pending list there is nothing to adopt; adopting the empty
  // vector would wipe the list.
  if (!hasPending_) return 1;
  std::wstring name;
  if (shown < names_.size()) {
    name = names_[shown];
  } else {
    shown = 0;
  }
  if (names_.empty() && !pending_.empty() && name.empty()) name = pending_.front();
  if (name.empty()) return 1;

  if (pending_.size() < names_.size()) {
    // The picture shown stays selected, or when it is gone the next one
    // after it that survived.
    current_ = 0;
    for (std::size_t k = shown; k < names_.size(); ++k) {
      const int position = FindSortedName(pending_, names_[k]);
      if (position >= 0) {
        current_ = position;
        break;
      }
    }
  } else {
    current_ = std::max(FindSortedName(pending_, name), 0);
  }
  names_.swap(pending_);
  pending_.clear();
  hasPending_ = false;
  *index = static_cast<unsigned>(current_);
  return 0;
}

}  // namespace LM
