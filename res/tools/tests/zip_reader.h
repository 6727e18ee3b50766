#pragma once
// Reads a whole zip package back for the packer's tests.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

namespace LM::pack::test {

struct ReadBack {
  std::vector<std::string> order;            // entry names as stored
  std::map<std::string, std::string> files;  // name -> bytes
  bool allEncrypted = true;  // every entry with content (empty ones never are)
  bool allAtFixedTime = true;
};

// Nothing when the package cannot be read completely (damaged, wrong or
// missing password).
inline std::optional<ReadBack> ReadZip(const std::string& path, const std::string& password,
                                       long long fixedTime) {
  archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  if (!password.empty()) archive_read_add_passphrase(reader, password.c_str());
  std::optional<ReadBack> result;
  if (archive_read_open_filename(reader, path.c_str(), 16384) == ARCHIVE_OK) {
    ReadBack back;
    archive_entry* entry = nullptr;
    int status;
    bool ok = true;
    // A name the C locale cannot show comes with ARCHIVE_WARN; the UTF-8
    // name is still there.
    while (ok && ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK ||
                  status == ARCHIVE_WARN)) {
      // In the C locale the UTF-8 form is not offered; the raw name is UTF-8.
      const char* utf8 = archive_entry_pathname_utf8(entry);
      std::string name = utf8 ? utf8 : archive_entry_pathname(entry);
      back.order.push_back(name);
      const bool encrypted = archive_entry_is_encrypted(entry);
      back.allAtFixedTime = back.allAtFixedTime && archive_entry_mtime(entry) == fixedTime;
      std::string bytes;
      char chunk[4096];
      la_ssize_t got;
      while ((got = archive_read_data(reader, chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
      ok = got == 0;
      back.allEncrypted = back.allEncrypted && (encrypted || bytes.empty());
      back.files[name] = bytes;
    }
    if (ok && status == ARCHIVE_EOF) result = back;
  }
  archive_read_free(reader);
  return result;
}

}  // namespace LM::pack::test
