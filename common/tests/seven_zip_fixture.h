/*
 * Builds 7z archives in memory with libarchive's writer, so the unpacking tests can control
 * exactly which files, folders, links and devices an archive holds. Make7z writes each Item as one
 * entry, in vector order, through AppendTo7z into a string. It checks every libarchive call with
 * gtest expectations, so a writer failure shows up in the calling test without stopping it.
 */
#pragma once
// 7z archives made in memory by libarchive's writer, for the unpacking tests.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumo::test {

struct Item {
  // Only files and links use data: a file keeps its bytes there and a link its target, while
  // folders and devices ignore it.
  enum Kind { kFile, kFolder, kLink, kDevice } kind;
  std::string name;
  std::string data;  // a link's target
};

// The write callback appends each block to the string passed as client data and reports the whole
// block as written.
inline la_ssize_t AppendTo7z(archive*, void* out, const void* bytes, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return static_cast<la_ssize_t>(size);
}

// A 7z archive made by libarchive's writer.
inline std::string Make7z(const std::vector<Item>& items, const char* compression = "lzma2") {
  std::string out;
  // The writer turns names into UTF-16 through the thread's locale.
  const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
  // uselocale changes only the calling thread and returns the previous setting, which is restored
  // before Make7z returns.
  const locale_t previous = uselocale(utf8);
  archive* writer = archive_write_new();
  archive_write_set_format_7zip(writer);
  archive_write_set_format_option(writer, "7zip", "compression", compression);
  EXPECT_EQ(archive_write_open(writer, &out, nullptr, AppendTo7z, nullptr), ARCHIVE_OK);
  for (const Item& item : items) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, item.name.c_str());
    // A fixed time keeps the archive bytes independent of when the test runs.
    archive_entry_set_mtime(entry, 946684800, 0);
    switch (item.kind) {
      case Item::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0600);
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
        break;
      case Item::kFolder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0700);
        break;
      case Item::kLink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_set_symlink(entry, item.data.c_str());
        break;
      case Item::kDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_perm(entry, 0666);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
    }
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << item.name;
    // An empty file writes no data block, because its header's size of 0 already describes it.
    if (item.kind == Item::kFile && !item.data.empty()) {
      EXPECT_EQ(archive_write_data(writer, item.data.data(), item.data.size()),
                static_cast<la_ssize_t>(item.data.size()));
    }
    archive_entry_free(entry);
  }
  EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
  uselocale(previous);
  freelocale(utf8);
  return out;
}

}  // namespace lumo::test
