/*
 * Implements Path, a wide path string in which '/' and '\' both separate. The text operations
 * (splitting into components, directory and base names, roots, joining and the lexical canonical
 * form) never touch the disk. The file-system operations convert with ToNativePath and call stat,
 * lstat, statx, unlink or the shared file helpers. Folder sizes and recursive removal walk the
 * tree with PathWalker, whose callbacks receive a counter through the user pointer. Folder ids,
 * shortcuts and showing a file map onto known user folders, desktop-entry files and the shell
 * helpers.
 */
#include "common/path.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "common/directory_ops.h"
#include "common/file_attributes.h"
#include "common/file_system_ops.h"
#include "common/file_time.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/path_walker.h"
#include "common/string_utils.h"
#include "common/system_folders.h"
#include "common/system_settings.h"
#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/file_manager.h"
#include "platform/win/utf_codec.h"

namespace LM {
namespace {

bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

// Empty parts from leading, repeated or trailing separators are dropped, so "/a//b/" gives {"a",
// "b"}, the same as "a/b"; callers that care whether a path is absolute check its first character
// themselves.
std::vector<std::wstring> Components(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (const wchar_t c : path) {
    if (IsSep(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// Exact, case-sensitive comparison; two equal lists count as a prefix.
bool IsPrefixOf(const std::vector<std::wstring>& prefix, const std::vector<std::wstring>& parts) {
  if (prefix.size() > parts.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i] != parts[i]) return false;
  }
  return true;
}

std::size_t LeadingSeparators(const std::wstring& text) {
  std::size_t n = 0;
  while (n < text.size() && IsSep(text[n])) ++n;
  return n;
}

std::size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"/\\"); }

// Unlike FromNativePath, any invalid sequence fails the whole conversion and leaves out untouched,
// so a Path built from bad UTF-8 stays empty.
bool StrictUtf8ToWide(const std::string& utf8, std::wstring& out) {
  std::wstring wide;
  for (std::size_t i = 0; i < utf8.size();) {
    const utf::Utf8Sequence sequence = utf::DecodeUtf8(utf8, i);
    if (!sequence.valid) return false;
    wide += static_cast<wchar_t>(sequence.value);
    i += sequence.length;
  }
  out = std::move(wide);
  return true;
}

// follow picks stat, which goes through links, or lstat, which looks at the link itself.
bool StatPath(const std::wstring& path, struct stat& st, bool follow) {
  const std::string native = ToNativePath(path);
  return (follow ? ::stat(native.c_str(), &st) : ::lstat(native.c_str(), &st)) == 0;
}

// A link to a folder counts as a file here, so RemoveMatched passes it to
// DeleteFileClearingAttributes instead of RemoveFolder.
bool IsRealFolder(const FileFindData& data) { return data.IsDirectory() && !data.IsSymbolicLink(); }

// Only regular files add their size; folders, links and entries marked system or device add
// nothing.
int SumRegularFiles(const PathWalkEntry& entry, void* user) {
  const FileFindData* data = entry.find_data;
  if (data != nullptr && !data->IsDirectory() && !data->IsSymbolicLink() &&
      !(data->attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE))) {
    *static_cast<std::int64_t*>(user) += static_cast<std::int64_t>(data->size);
  }
  return 0;
}

int RemoveMatched(const PathWalkEntry& entry, void* user) {
  int& removed = *static_cast<int*>(user);
  // An entry without find data is taken as a folder and removed whether or not it matched the
  // patterns; each success counts one.
  if (entry.find_data == nullptr) {
    if (RemoveFolder(entry.path)) ++removed;
  } else if (entry.matched && !IsRealFolder(*entry.find_data)) {
    if (DeleteFileClearingAttributes(entry.path)) ++removed;
  }
  return 0;
}

}  // namespace

Path::Path(const wchar_t* path) : path_(path != nullptr ? path : L"") {}
Path::Path(const std::wstring& path) : path_(path) {}
Path::Path(const char* utf8) {
  if (utf8 != nullptr) FromUtf8(utf8);
}
Path::Path(const std::string& utf8) { FromUtf8(utf8); }

bool Path::FromUtf8(const std::string& utf8) { return StrictUtf8ToWide(utf8, path_); }

bool Path::ToUtf8(std::string& out) const {
  for (const wchar_t c : path_) {
    // Escaped bytes (U+DC80 to U+DCFF) are surrogates, not scalar values, so a name that holds raw
    // non-UTF-8 bytes cannot be written as UTF-8 and the call fails.
    if (!utf::IsScalarValue(static_cast<char32_t>(c))) return false;
  }
  out = utf::EncodeUtf8(path_);
  return true;
}

Path Path::DirName() const {
  const std::size_t last = LastSeparator(path_);
  // With no separator the result is empty. Only the separators just before the last component are
  // trimmed: "a//b" gives "a", "/a" gives "/", and "/a/b/" gives "/a/b", because its last
  // separator is the trailing one.
  if (last == std::wstring::npos) return Path();
  std::size_t end = last;
  while (end > 0 && IsSep(path_[end - 1])) --end;
  if (end == 0) return Path(L"/");
  return Path(path_.substr(0, end));
}

std::wstring Path::BaseName() const { return GetFileName(path_); }

std::wstring Path::BaseNameWithoutExtension() const {
  const std::wstring name = BaseName();
  return name.substr(0, name.size() - GetFileExtension(name).size());
}

std::wstring Path::Extension() const { return GetFileExtension(BaseName()); }

Path Path::ChangeExtension(const std::wstring& extension) const {
  // Cuts the old extension off the whole path. An empty extension simply removes it, and a dot is
  // added only when the new extension lacks one.
  std::wstring changed = path_.substr(0, path_.size() - Extension().size());
  if (!extension.empty()) {
    if (extension[0] != L'.') changed += L'.';
    changed += extension;
  }
  return Path(changed);
}

// Leading separators plus the first component: "//srv/share/x" gives "//srv" and "a/b" gives "a".
// RootName then drops the separators ("srv"), and BelowRoot returns what follows the first
// component and its separators ("share/x").
std::wstring Path::Root() const {
  std::size_t end = LeadingSeparators(path_);
  while (end < path_.size() && !IsSep(path_[end])) ++end;
  return path_.substr(0, end);
}

std::wstring Path::RootName() const {
  const std::wstring root = Root();
  return root.substr(LeadingSeparators(root));
}

std::wstring Path::BelowRoot() const {
  std::wstring rest = path_.substr(LeadingSeparators(path_));
  const std::size_t sep = rest.find_first_of(L"/\\");
  if (sep == std::wstring::npos) return {};
  rest.erase(0, sep + 1);
  return rest.substr(LeadingSeparators(rest));
}

// index is both read and advanced. For "/ab/cd", index 2, inside "ab", steps back to 1, returns
// "ab" and leaves 3; the next call skips the separator, returns "cd" and leaves 6; any further
// call returns empty.
std::wstring Path::NextComponent(std::size_t& index) const {
  if (index >= path_.size()) return {};
  std::size_t start = index;
  // From inside a component, back to its start; from a separator, forward.
  if (!IsSep(path_[start])) {
    while (start > 0 && !IsSep(path_[start - 1])) --start;
  }
  while (start < path_.size() && IsSep(path_[start])) ++start;
  std::size_t end = start;
  while (end < path_.size() && !IsSep(path_[end])) ++end;
  index = end;
  return path_.substr(start, end - start);
}

// Any run of leading separators becomes exactly two: "/srv/x" gives "//srv/x".
Path Path::ToNetworkForm() const { return Path(L"//" + path_.substr(LeadingSeparators(path_))); }

Path Path::Join(const std::wstring& more) const {
  // A path that starts with '.' keeps more's separators as given and adds '/' only when neither
  // side has one, so "./a" and "b" give "./a/b".
  if (!path_.empty() && path_[0] == L'.') {
    const bool need_sep = !IsSep(path_.back()) && !(more.size() > 0 && IsSep(more[0]));
    return Path(path_ + (need_sep ? L"/" : L"") + more);
  }
  // Otherwise more's leading separators are dropped, so an absolute more is appended instead of
  // replacing the base: "/a" and "/b" give "/a/b".
  const std::wstring tail = more.substr(LeadingSeparators(more));
  if (path_.empty()) return Path(tail);
  if (tail.empty()) return *this;
  return Path(path_ + (IsSep(path_.back()) ? L"" : L"/") + tail);
}

bool Path::IsRelative() const { return path_.empty() || !IsSep(path_[0]); }

bool Path::IsUNC() const {
  // Two separators and then a name: "//srv" qualifies, while "///x" and "//" do not.
  return path_.size() > 2 && IsSep(path_[0]) && IsSep(path_[1]) && !IsSep(path_[2]);
}

bool Path::IsURL() const {
  const std::size_t colon = path_.find(L':');
  // A scheme needs at least two characters, which keeps a drive path such as "C:/x" out. The first
  // character must be a letter and the rest letters, digits, '+', '-' or '.'.
  if (colon == std::wstring::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const wchar_t c = path_[i];
    const bool alpha = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    const bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
    if (!alpha && !(i > 0 && other)) return false;
  }
  return true;
}

std::wstring Path::ToURL() const {
  if (IsURL()) return path_;
  return FromNativePath(win::shell::FileUriOf(ToNativePath(MakeAbsolute().str())));
}

// Purely lexical: no links are resolved, and backslashes come out as '/'. A ".." pops the last
// kept name; one that would climb above the start is dropped for an absolute path and kept for a
// relative one. Examples: "a/../../b/" gives "../b/", "/.." gives "/", and "a/.." gives ".".
Path Path::Canonicalize() const {
  if (path_.empty()) return *this;
  const bool absolute = IsSep(path_[0]);
  std::vector<std::wstring> kept;
  for (std::wstring& part : Components(path_)) {
    if (part == L".") continue;
    if (part == L"..") {
      if (!kept.empty() && kept.back() != L"..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::wstring result = absolute ? L"/" : L"";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += L'/';
    result += kept[i];
  }
  if (result.empty()) result = L".";
  // A trailing separator on the input is kept in the result.
  if (IsSep(path_.back()) && result.back() != L'/') result += L'/';
  return Path(result);
}

Path Path::MakeAbsolute() const {
  if (!IsRelative()) return Canonicalize();
  return CurrentFolder().Join(path_).Canonicalize();
}

int Path::Compare(const Path& other) const {
  // The absolute forms are compared code unit by code unit, so case matters and "x/" differs from
  // "x".
  const int result = MakeAbsolute().path_.compare(other.MakeAbsolute().path_);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int Path::CompareExtension(const wchar_t* extension) const {
  if (extension == nullptr) return -1;
  std::wstring mine = Extension();
  std::wstring theirs = extension;
  // Leading dots are stripped from both sides and the rest compared without regard to case, so
  // ".JPG" matches "jpg"; a null extension gives -1.
  if (!mine.empty() && mine[0] == L'.') mine.erase(0, 1);
  if (!theirs.empty() && theirs[0] == L'.') theirs.erase(0, 1);
  return CompareNoCase(mine, theirs);
}

int Path::CompareComponents(const Path& other) const {
  const std::vector<std::wstring> mine = Components(path_);
  const std::vector<std::wstring> theirs = Components(other.path_);
  // Compares only up to the shorter list, so "/a" and "/a/b" compare equal; a leading separator is
  // ignored.
  for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
    const int result = mine[i].compare(theirs[i]);
    if (result != 0) return result < 0 ? -1 : 1;
  }
  return 0;
}

bool Path::IsUnder(const Path& other) const {
  if (path_.empty() || other.path_.empty()) return false;
  // A path counts as under itself. Both sides are made absolute first, so relative paths resolve
  // against the current folder.
  return IsPrefixOf(Components(other.MakeAbsolute().path_), Components(MakeAbsolute().path_));
}

bool Path::Contains(const Path& child) const {
  if (path_.empty() || child.path_.empty()) return false;
  if (IsSep(path_[0]) != IsSep(child.path_[0])) return false;
  // Lexical only. Both paths must agree on a leading separator, and the child's parent must start
  // with this path's components, so "/a" contains "/a/b/c" but not "/a" itself.
  return IsPrefixOf(Components(path_), Components(child.DirName().path_));
}

bool Path::Exists() const {
  struct stat st {};
  // Uses lstat, so a dangling link still exists; IsDirectory below follows links instead.
  return !path_.empty() && StatPath(path_, st, false);
}

bool Path::IsDirectory() const {
  struct stat st {};
  return !path_.empty() && StatPath(path_, st, true) && S_ISDIR(st.st_mode);
}

bool Path::CreateFolder() const {
  if (path_.empty()) return false;
  // An existing non-folder gives false; an existing folder gives true and nothing is created.
  if (Exists()) return IsDirectory();
  return CreateDirectories(path_);
}

Path Path::CurrentFolder() {
  std::wstring folder;
  GetCurrentFolder(folder);
  return Path(folder);
}

Path Path::TempFolder() { return Path(GetTempFolder()); }

Path Path::ModuleFile(const void* address) {
  // A null address names the executable; otherwise the result is the loaded object that contains
  // the address, with links resolved by realpath.
  if (address == nullptr) return Path(GetExePath());
  Dl_info info {};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return Path();
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved) == nullptr) return Path();
  return Path(FromNativePath(resolved));
}

Path Path::SpecialFolder(int csidl, bool create) {
  using win::shell::UserDirectory;
  std::wstring folder;
  const auto user_directory = [](UserDirectory which) {
    return FromNativePath(win::shell::UserDirectoryPath(which));
  };
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: folder = GetKnownFolder(KnownFolder::kDesktop); break;
    case CSIDL_MYPICTURES: folder = GetKnownFolder(KnownFolder::kPictures); break;
    case CSIDL_PROFILE: folder = GetKnownFolder(KnownFolder::kHome); break;
    case CSIDL_LOCAL_APPDATA: folder = GetKnownFolder(KnownFolder::kLocalAppData); break;
    case CSIDL_APPDATA: folder = GetKnownFolder(KnownFolder::kConfig); break;
    case CSIDL_STARTUP: folder = CombinePath(GetKnownFolder(KnownFolder::kConfig), L"autostart"); break;
    case CSIDL_PROGRAMS: folder = CombinePath(GetKnownFolder(KnownFolder::kLocalAppData), L"applications"); break;
    case CSIDL_PERSONAL: folder = user_directory(UserDirectory::kDocuments); break;
    case CSIDL_MYMUSIC: folder = user_directory(UserDirectory::kMusic); break;
    case CSIDL_MYVIDEO: folder = user_directory(UserDirectory::kVideos); break;
    case CSIDL_TEMPLATES: folder = user_directory(UserDirectory::kTemplates); break;
    // Folder ids without a mapping give an empty path.
    default: return Path();
  }
  // Drops one trailing separator but keeps "/" itself.
  if (folder.size() > 1 && IsSep(folder.back())) folder.pop_back();
  Path path(folder);
  // Creation is tried only when asked for and the folder is missing; the path is returned whether
  // or not creation succeeded.
  if (create && !path.empty() && !path.Exists()) CreatePrivateFolders(folder);
  return path;
}

bool Path::ClearAttributes() const { return WritePathAttributes(path_, FILE_ATTRIBUTE_NORMAL); }

bool Path::DeleteFile() const { return !path_.empty() && DeleteFileClearingAttributes(path_); }

bool Path::RemoveFolder() const { return LM::RemoveFolder(TrimTrailingSeparators(path_)); }

bool Path::DeleteTree() const {
  struct stat st {};
  const std::wstring cleaned = TrimTrailingSeparators(path_);
  if (cleaned.empty() || !StatPath(cleaned, st, false)) return false;
  // lstat was used above, so a link is removed itself and its target is left alone.
  if (S_ISLNK(st.st_mode)) return ::unlink(ToNativePath(cleaned).c_str()) == 0;
  if (!S_ISDIR(st.st_mode)) return false;
  return RemoveDirectoryTree(cleaned);
}

int Path::Remove(bool recursive, const std::wstring& patterns, const std::wstring& second_patterns) const {
  struct stat st {};
  const std::wstring cleaned = TrimTrailingSeparators(path_);
  if (cleaned.empty() || !StatPath(cleaned, st, false)) return 0;
  // A file, or a link even to a folder, is unlinked and counts 1 on success.
  if (!S_ISDIR(st.st_mode)) return ::unlink(ToNativePath(cleaned).c_str()) == 0 ? 1 : 0;
  int removed = 0;
  if (recursive) {
    PathWalker walker(RemoveMatched, &removed, patterns, second_patterns);
    walker.Walk(cleaned);
  }
  // The count of removed entries plus one when the folder itself goes; without recursive, only the
  // folder itself is tried.
  return removed + (LM::RemoveFolder(cleaned) ? 1 : 0);
}

bool Path::MoveTo(const Path& target) const { return MovePath(path_, target.path_); }

bool Path::CopyTo(const Path& target) const { return CopyFileReplace(path_, target.path_); }

bool Path::GetFileTimes(FILETIME* creation, FILETIME* last_access, FILETIME* last_write) const {
  struct statx st {};
  // Flags of 0 make statx follow links; only regular files give times.
  if (path_.empty() ||
      ::statx(AT_FDCWD, ToNativePath(path_).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 ||
      !S_ISREG(st.stx_mode)) {
    return false;
  }
  const auto convert = [](const struct statx_timestamp& time) {
    return TimespecToFileTime(time.tv_sec, static_cast<long>(time.tv_nsec));
  };
  const FILETIME written = convert(st.stx_mtime);
  // The creation time falls back to the modification time when stx_mask reports no birth time.
  if (creation) *creation = (st.stx_mask & STATX_BTIME) ? convert(st.stx_btime) : written;
  if (last_access) *last_access = convert(st.stx_atime);
  if (last_write) *last_write = written;
  return true;
}

std::uint64_t Path::GetFileTime(int index) const {
  FILETIME times[3] = {};
  if (!GetFileTimes(&times[0], &times[1], &times[2])) return 0;
  // Index 0 is creation, 1 last access and 2 last write; any other index reads the creation time,
  // and a failure gives 0.
  return FileTimeToUInt64(times[index >= 0 && index <= 2 ? index : 0]);
}

std::int64_t Path::GetSize() const {
  // A path made only of separators measures the whole root file system, as blocks times fragment
  // size.
  if (!path_.empty() && LeadingSeparators(path_) == path_.size()) {
    struct statvfs volume {};
    if (::statvfs("/", &volume) != 0) return -1;
    return static_cast<std::int64_t>(volume.f_blocks) * static_cast<std::int64_t>(volume.f_frsize);
  }
  struct stat st {};
  if (path_.empty() || !StatPath(path_, st, true)) return -1;
  if (S_ISREG(st.st_mode)) return static_cast<std::int64_t>(st.st_size);
  // Links are followed. Anything that is neither a file nor a folder gives -1, and a folder gives
  // the sum of its regular files.
  if (!S_ISDIR(st.st_mode)) return -1;
  std::int64_t total = 0;
  PathWalker walker(SumRegularFiles, &total);
  walker.Walk(path_);
  return total;
}

Path Path::NumberedName(const std::wstring& stem, const std::wstring& extension, int first) const {
  // A long long lets n reach INT_MAX without overflow. Example: stem "shot", first 1 and extension
  // "png" try "shot1.png", "shot2.png" and so on, and give an empty path only when every name is
  // taken.
  for (long long n = first; n <= INT_MAX; ++n) {
    const Path candidate = Join(stem + std::to_wstring(n)).ChangeExtension(extension);
    if (!candidate.Exists()) return candidate;
  }
  return Path();
}

Path Path::UniqueName(int counter, const std::wstring& extension, const std::wstring& stem) const {
  for (long long n = counter; n <= INT_MAX; ++n) {
    std::wstring name = stem + std::to_wstring(n);
    // Unlike NumberedName, the extension is appended as text, with a dot added when missing,
    // rather than through ChangeExtension.
    if (!extension.empty() && extension[0] != L'.') name += L'.';
    name += extension;
    const Path candidate = Join(name);
    if (!candidate.Exists()) return candidate;
  }
  return Path();
}

Path Path::MakeUnique() const {
  if (!Exists()) return *this;
  // Counting starts at 0, so for an existing "dir/photo.jpg" the first name tried is "photo0" plus
  // the extension, in the same folder.
  return DirName().UniqueName(0, Extension(), BaseNameWithoutExtension());
}

std::wstring Path::GetShellIcon(bool /*small*/) const {
  return FromNativePath(win::shell::IconNameForFile(ToNativePath(path_)));
}

bool Path::CreateShortcut(const Path& link_file, const std::wstring& arguments,
                          const std::wstring& description, int /*show_command*/,
                          const Path& working_folder, const Path& icon_file, int icon_index) const {
  if (path_.empty() || link_file.empty()) return false;
  // The target becomes argv[0] as a path; the split arguments are converted as text, so any
  // backslashes in them stay.
  std::vector<std::string> argv{ToNativePath(path_)};
  std::vector<std::wstring> split;
  SplitCommandLine(arguments, split);
  for (const std::wstring& argument : split) argv.push_back(ToNativeText(argument));

  using win::shell::EscapeEntryValue;
  // Name falls back to the target's base name, and Comment appears only when a description is
  // given.
  const std::wstring name = description.empty() ? BaseNameWithoutExtension() : description;
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + EscapeEntryValue(ToNativeText(name)) + "\n";
  if (!description.empty()) entry += "Comment=" + EscapeEntryValue(ToNativeText(description)) + "\n";
  entry += "Exec=" + EscapeEntryValue(win::shell::BuildExecLine(argv)) + "\n";
  if (!working_folder.empty()) entry += "Path=" + EscapeEntryValue(ToNativePath(working_folder.path_)) + "\n";
  // An icon_index below 0 leaves out the Icon key; show_command is not used.
  if (!icon_file.empty() && icon_index >= 0) {
    entry += "Icon=" + EscapeEntryValue(ToNativePath(icon_file.path_)) + "\n";
  }
  // The entry is written to link_file with mode 0755.
  return win::shell::ReplaceFileContents(ToNativePath(link_file.path_), entry, 0755);
}

bool Path::ShowInExplorer() const {
  if (path_.empty()) return false;
  const Path absolute = MakeAbsolute();
  struct stat st {};
  if (!StatPath(absolute.path_, st, true)) return false;
  const std::string uri = win::shell::FileUriOf(ToNativePath(absolute.path_));
  // A folder is opened itself; a file is shown in the file manager, or failing that its folder is
  // opened.
  if (S_ISDIR(st.st_mode)) return win::shell::OpenWithDefaultApplication(uri);
  if (win::shell::ShowItemInFileManager(uri)) return true;
  return win::shell::OpenWithDefaultApplication(
      win::shell::FileUriOf(ToNativePath(absolute.DirName().path_)));
}

}  // namespace LM
