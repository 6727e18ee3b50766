/*
 * Serves packages, pictures, cursors, strings and accelerator tables from the package files under
 * one folder. Packages, pictures and cursor pictures are read from disk on every call into a fresh
 * record. Strings, cursor entries and accelerator tables come from the index, which Index() parses
 * from package 17 under the mutex and keeps once it succeeds.
 */
#include "platform/resource/resource_library.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/resource/package_files.h"

namespace LM {
namespace {

// A picture name is one file name of the picture folder: no separators, no
// climbing, nothing hidden.
bool IsPlainName(const std::string& name) {
  // The length limit and the leading-dot rule also refuse "." and ".." themselves.
  return !name.empty() && name.size() <= 255 && name.front() != '.' &&
         name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

CResourceLibrary::CResourceLibrary(std::string folder) : folder_(std::move(folder)) {
  // A folder given without its trailing slash gets one; an empty folder stays empty.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

bool CResourceLibrary::GetPackage(int number, ResourceRecord* record) const {
  return ReadFileToRecord(PackagePath(folder_, number), record);
}

bool CResourceLibrary::LoadPicture(const std::string& name, ResourceRecord* record) const {
  // The record is cleared first, so every failing path below returns it empty even if it held a
  // block before.
  ClearRecord(record);
  if (!record || !IsPlainName(name)) return false;
  std::string bytes;
  if (!ReadPackageEntry(PackagePath(folder_, kModulePackage), kPictureFolder + name, &bytes))
    return false;
  return BytesToRecord(bytes, record);
}

bool CResourceLibrary::LoadCursor(int id, ResourceRecord* record, int* hotspotX,
                                  int* hotspotY) const {
  ClearRecord(record);
  if (!record) return false;
  const CResourceIndex& index = Index();
  const ResourceCursorEntry* cursor = index.FindCursor(id);
  std::string bytes;
  if (!cursor ||
      !ReadPackageEntry(PackagePath(folder_, kModulePackage), cursor->file, &bytes) ||
      !BytesToRecord(bytes, record))
    return false;
  // Hot spots are written only after the picture was read, so on failure the caller's values are
  // untouched.
  if (hotspotX) *hotspotX = cursor->hotspotX;
  if (hotspotY) *hotspotY = cursor->hotspotY;
  return true;
}

int CResourceLibrary::LoadString(unsigned int id, wchar_t* buffer, int capacity) const {
  if (!buffer || capacity < 1) return 0;
  buffer[0] = L'\0';
  if (id == 0) return 0;
  const CResourceIndex& index = Index();
  const std::wstring* text = index.FindString(id);
  if (!text) return 0;
  // Leaves room for the terminator: with capacity 5 and a 9-character string, 4 characters are
  // copied.
  size_t count = std::min(text->size(), static_cast<size_t>(capacity - 1));
  std::copy_n(text->data(), count, buffer);
  buffer[count] = L'\0';
  return static_cast<int>(count);
}

int CResourceLibrary::CopyAccelerators(int table, ResourceAccel* entries, int capacity) const {
  const CResourceIndex& index = Index();
  const std::vector<ResourceAccel>* found = index.FindAccelerators(table);
  if (!found) return 0;
  // A null buffer or no capacity asks only for the table's size, so a caller can size its array
  // first.
  if (!entries || capacity < 1) return static_cast<int>(found->size());
  size_t count = std::min(found->size(), static_cast<size_t>(capacity));
  std::copy_n(found->begin(), count, entries);
  return static_cast<int>(count);
}

void CResourceLibrary::Release(ResourceRecord* record) {
  if (!record) return;
  // Clearing after free makes a second Release free a null pointer, which does nothing.
  std::free(record->data);
  ClearRecord(record);
}

const CResourceIndex& CResourceLibrary::Index() const {
  // Kept once parsed and never replaced, so the reference stays good for the
  // library's life; a look-up no longer copies every string of the index.
  static const CResourceIndex kEmpty;
  std::lock_guard<std::mutex> lock(mutex_);
  // Once set, index_ is never reassigned, so references handed out earlier stay valid.
  if (index_) return *index_;
  std::string xml;
  CResourceIndex index;
  if (!ReadPackageEntry(PackagePath(folder_, kModulePackage), kModuleIndexEntry, &xml) ||
      !index.Parse(xml)) {
    // Nothing is kept on failure, so the next call reads package 17 again.
    return kEmpty;
  }
  index_ = std::move(index);
  return *index_;
}

}  // namespace LM
