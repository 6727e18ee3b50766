#pragma once
// Directory entries and the finder that lists them.

#include <cstdint>
#include <memory>
#include <string>

#include "common/file_attributes.h"
#include "platform/win/win_types.h"

namespace LM {

// One directory entry. Times are UTC; the creation time is the birth time
// where the file system keeps one, else the last-write time.
struct FileFindData {
  std::uint64_t size = 0;
  FILETIME creation_time;
  FILETIME last_access_time;
  FILETIME last_write_time;
  DWORD attributes = 0;
  DWORD reserved = 0;
  std::wstring name;

  void Clear() { *this = FileFindData(); }

  std::uint64_t GetSize() const { return size; }
  const FILETIME* GetCreationTime() const { return &creation_time; }
  const FILETIME* GetLastAccessTime() const { return &last_access_time; }
  const FILETIME* GetLastWriteTime() const { return &last_write_time; }
  std::uint64_t GetAttributes() const { return attributes; }
  const std::wstring& GetName() const { return name; }

  bool IsReadOnly() const { return Has(FILE_ATTRIBUTE_READONLY); }
  bool IsHidden() const { return Has(FILE_ATTRIBUTE_HIDDEN); }
  bool IsSystem() const { return Has(FILE_ATTRIBUTE_SYSTEM); }
  bool IsDirectory() const { return Has(FILE_ATTRIBUTE_DIRECTORY); }
  bool IsNormal() const { return Has(FILE_ATTRIBUTE_NORMAL); }
  bool IsTemporary() const { return Has(FILE_ATTRIBUTE_TEMPORARY); }
  bool IsCompressed() const { return Has(FILE_ATTRIBUTE_COMPRESSED); }
  bool IsEncrypted() const { return Has(FILE_ATTRIBUTE_ENCRYPTED); }
  bool IsSymbolicLink() const { return Has(FILE_ATTRIBUTE_REPARSE_POINT); }
  // The "." or ".." entry of a folder listing.
  bool IsDots() const { return IsDirectory() && (name == L"." || name == L".."); }

 private:
  bool Has(DWORD bit) const { return (attributes & bit) != 0; }
};

// Lists the entries that match a pattern: a folder, a separator and a name
// that may hold "*" and "?" (matched ignoring case; "*.*" matches every name,
// as does "*"). A name without wildcards looks up that one entry. The folder's
// "." and ".." entries are listed like any other.
//
// Entries are only ever looked at, never opened, so FIFOs and devices in a
// folder cannot block a listing, and links are reported, not descended.
class CFileFinder {
 public:
  CFileFinder();
  ~CFileFinder();
  CFileFinder(const CFileFinder&) = delete;
  CFileFinder& operator=(const CFileFinder&) = delete;

  // Closes an open listing first; false when nothing matches.
  bool FindFirst(const std::wstring& pattern, FileFindData& out);
  // False at the end of the listing (and when none is open).
  bool FindNext(FileFindData& out);
  // True when nothing is open or the listing was closed.
  bool Close();
  // Closes and frees the search state; a later FindFirst starts afresh.
  void Release();
  bool IsOpen() const;

 private:
  struct Search;
  std::unique_ptr<Search> search_;
};

// The first entry matching the path, the listing closed again.
bool GetFileFindData(const std::wstring& path, FileFindData& out);

// Pattern matching of one name as the finder does it.
bool FinderNameMatches(const std::wstring& name, const std::wstring& pattern);

}  // namespace LM
