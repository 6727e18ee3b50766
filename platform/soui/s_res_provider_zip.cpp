/*
 * Both Init methods clear the index, build a zip-only libarchive reader, add the passphrase if one
 * is given, open the source and pass it to ReadArchive. ReadArchive unpacks every regular entry
 * into memory. Look-ups then copy bytes out of that index and never touch the archive again. The
 * reader is freed by its unique_ptr on every return path, so nothing of the source is held after
 * Init.
 */
#include "platform/soui/s_res_provider_zip.h"

#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include "platform/base/logging.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {
namespace {

// Deleter for the unique_ptr, so archive_read_free runs however the Init methods return.
struct ReaderCloser {
  void operator()(::archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<::archive, ReaderCloser>;

Reader NewZipReader() {
  Reader reader(archive_read_new());
  // Only the zip format is enabled, so any other archive kind fails to open.
  if (reader) archive_read_support_format_zip(reader.get());
  return reader;
}

}  // namespace

bool SResProviderZip::InitFromMemory(const void* data, size_t size, const std::string& password) {
  files_.clear();
  // Null or empty data fails before a reader is made, with the index already cleared.
  if (!data || size == 0) return false;
  Reader reader = NewZipReader();
  if (!reader) return false;
  if (!password.empty()) archive_read_add_passphrase(reader.get(), password.c_str());
  if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK) {
    LOG(WARNING) << "UI package in memory is not a zip: " << archive_error_string(reader.get());
    return false;
  }
  return ReadArchive(reader.get());
}

bool SResProviderZip::InitFromFile(const std::wstring& path, const std::string& password) {
  files_.clear();
  Reader reader = NewZipReader();
  if (!reader) return false;
  if (!password.empty()) archive_read_add_passphrase(reader.get(), password.c_str());
  // The file is read in 64 KiB blocks.
  if (archive_read_open_filename(reader.get(), WideToUtf8(path).c_str(), 64 * 1024) !=
      ARCHIVE_OK) {
    LOG(WARNING) << "cannot open package " << path << ": " << archive_error_string(reader.get());
    return false;
  }
  return ReadArchive(reader.get());
}

bool SResProviderZip::ReadArchive(::archive* reader) {
  // Entries collect in a local index that replaces files_ only at the end, so a failure leaves
  // files_ as the caller cleared it: empty.
  ResIndex<std::string> files;
  size_t total = 0;
  archive_entry* entry = nullptr;
  int status;
  // A warning on a header (a name that the current locale cannot convert) is
  // no damage: the entry itself is readable.
  while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    // The count is of stored keys, so entries with empty or repeated keys do not add to it.
    if (files.size() >= kMaxEntries) {
      LOG(WARNING) << "package has too many entries";
      return false;
    }
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = archive_entry_pathname(entry);
    // The UTF-8 name is preferred, then the raw name, then an empty string. An entry with an empty
    // key is still read and counted against the byte limit, but not stored.
    std::string key = ResIndexKey(utf8 ? utf8 : (raw ? raw : ""));
    std::string bytes;
    char chunk[64 * 1024];
    la_ssize_t got;
    while ((got = archive_read_data(reader, chunk, sizeof chunk)) > 0) {
      total += static_cast<size_t>(got);
      // `total` runs across all entries, so the bound covers the whole unpacked package, not each
      // entry.
      if (total > kMaxTotalBytes) {
        LOG(WARNING) << "package unpacks past " << kMaxTotalBytes << " bytes";
        return false;
      }
      bytes.append(chunk, static_cast<size_t>(got));
    }
    if (got < 0) {
      // A wrong or missing password and a damaged entry end up here.
      LOG(WARNING) << "package entry unreadable: " << archive_error_string(reader);
      return false;
    }
    // A repeated key keeps the last entry's bytes.
    if (!key.empty()) files[key] = std::move(bytes);
  }
  // The header loop also stops on errors; only ARCHIVE_EOF means every entry was read.
  if (status != ARCHIVE_EOF) {
    LOG(WARNING) << "package damaged: " << archive_error_string(reader);
    return false;
  }
  files_ = std::move(files);
  return true;
}

bool SResProviderZip::HasResource(const std::wstring& type, const std::wstring& name) const {
  return !FindResKey(files_, type, name).empty();
}

bool SResProviderZip::GetRawBuffer(const std::wstring& type, const std::wstring& name,
                                   std::string* bytes) const {
  std::string key = FindResKey(files_, type, name);
  if (key.empty()) return false;
  // A null `bytes` only reports presence; otherwise the whole entry is copied.
  if (bytes) *bytes = files_.at(key);
  return true;
}

}  // namespace SOUI
