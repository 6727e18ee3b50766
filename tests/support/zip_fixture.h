#pragma once
// Builds zip packages in memory for the tests, optionally with traditional
// PKWARE encryption, through libarchive's writer.

#include <map>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

namespace soui_test {

// With utf8_names the names are stored flagged as UTF-8, as packers on other
// systems write them.
inline std::string MakeZip(const std::map<std::string, std::string>& files,
                           const std::string& password = {}, bool utf8_names = false) {
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  if (utf8_names) archive_write_set_options(writer, "zip:hdrcharset=UTF-8");
  if (!password.empty()) {
    archive_write_set_options(writer, "zip:encryption=traditional");
    archive_write_set_passphrase(writer, password.c_str());
  }
  size_t capacity = 1 << 16;
  for (const auto& file : files) capacity += file.first.size() + file.second.size() * 2 + 256;
  std::vector<char> buffer(capacity);
  size_t used = 0;
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& [path, bytes] : files) {
    archive_entry* entry = archive_entry_new();
    if (utf8_names) {
      archive_entry_set_pathname_utf8(entry, path.c_str());
    } else {
      archive_entry_set_pathname(entry, path.c_str());
    }
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(writer, entry);
    archive_write_data(writer, bytes.data(), bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

}  // namespace soui_test
