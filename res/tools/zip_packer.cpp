/*
 * Turns a list of resource folders into one zip package in two steps. CollectPackageFiles walks
 * each folder, skips hidden names, checks each relative path, merges all folders at the root,
 * sorts and rejects duplicates. WriteZipPackage then streams the sorted list through a libarchive
 * zip writer into a temporary file and renames it over the output. Every entry gets the same mode,
 * owner and time, so the output depends only on paths and bytes. On any failure the temporary file
 * is removed and an existing package is left as it was.
 */
#include "res/tools/zip_packer.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>

namespace LM::pack {
namespace fs = std::filesystem;
namespace {

// Deleters for unique_ptr, so the writer and each entry are freed on every return path.
struct WriterFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// Gives libarchive's last message, or "unknown error" when there is no writer or no message.
std::string ArchiveError(archive* writer) {
  const char* text = writer ? archive_error_string(writer) : nullptr;
  return text ? text : "unknown error";
}

// Package readers in a locale that cannot show a name lose that entry, so
// names stay printable ASCII; a "\" would read as a separator.
bool IsPortableName(const std::string& path) {
  // Any byte of 0x7F or above fails, so every non-ASCII UTF-8 name is rejected, as are control
  // bytes. "a\\b" is rejected too, because a reader would split it into two folder levels.
  for (unsigned char c : path) {
    if (c < 0x20 || c >= 0x7F || c == '\\') return false;
  }
  return true;
}

bool IsHidden(const fs::path& relative) {
  // Every component is checked, so ".git/HEAD" and "a/.cache/b" are both hidden. "." and ".." are
  // plain path steps and do not count.
  for (const fs::path& part : relative) {
    std::string name = part.string();
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") return true;
  }
  return false;
}

bool ReadSource(const fs::path& source, std::string* bytes, std::string* error) {
  std::error_code ec;
  // The size is checked first, so a file over kMaxFileBytes (64 MiB) is rejected without being
  // loaded.
  uintmax_t size = fs::file_size(source, ec);
  if (ec || size > kMaxFileBytes) {
    *error = "cannot read " + source.string() + (ec ? ": " + ec.message() : ": too large");
    return false;
  }
  std::ifstream in(source, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A count different from the size found earlier means the file changed or was cut short while
  // reading, and counts as a failure.
  if (in.bad() || bytes->size() != size) {
    *error = "cannot read " + source.string();
    return false;
  }
  return true;
}

bool WriteEntries(archive* writer, const std::vector<PackageFile>& files, std::string* error) {
  // Stops at the first file that cannot be read or written, with error naming it. Each file is
  // loaded whole before its entry is made.
  for (const PackageFile& file : files) {
    std::string bytes;
    if (!ReadSource(file.source, &bytes, error)) return false;
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), file.archivePath.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    // Fixed mode, owner and time keep the package independent of who built it and when. The time
    // relies on the caller's TZ=UTC.
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(kEntryTime), 0);
    // The header carries the exact size of the bytes just read. An empty file writes only a
    // header, since no data call is made for it.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK ||
        (!bytes.empty() &&
         archive_write_data(writer, bytes.data(), bytes.size()) !=
             static_cast<la_ssize_t>(bytes.size()))) {
      *error = "cannot pack " + file.archivePath + ": " + ArchiveError(writer);
      return false;
    }
  }
  return true;
}

}  // namespace

bool CollectPackageFiles(const std::vector<fs::path>& folders, std::vector<PackageFile>* files,
                         std::string* error) {
  // Cleared so the result holds only this call's files.
  files->clear();
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // A missing path and a path that is a file both give false here and get the same "not a
    // folder" message.
    if (!fs::is_directory(folder, ec)) {
      *error = "not a folder: " + folder.string();
      return false;
    }
    fs::recursive_directory_iterator it(folder, ec), end;
    // Listing errors end the loop through ec and are reported after it, naming the folder.
    for (; !ec && it != end; it.increment(ec)) {
      // Paths are taken relative to their own folder, so all folders merge at the root:
      // "ui/layout/main.xml" under folder "ui" becomes "layout/main.xml".
      fs::path relative = it->path().lexically_relative(folder);
      if (IsHidden(relative)) {
        // A hidden folder is not descended into. Its contents would be skipped anyway, because
        // their relative paths contain the hidden part.
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      // Only regular files become entries; the status check follows links. Folders get no entries
      // of their own, so an empty folder leaves no trace.
      if (!it->is_regular_file(ec)) continue;
      // The generic form always uses "/" as the separator, whatever the platform.
      std::string archivePath = relative.generic_string();
      if (!IsPortableName(archivePath)) {
        *error = "not a printable ASCII path: " + it->path().string();
        return false;
      }
      files->push_back({archivePath, it->path()});
    }
    if (ec) {
      *error = "cannot list " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  // Plain string comparison is bytewise, so "Z.txt" comes before "empty.txt".
  std::sort(files->begin(), files->end(), [](const PackageFile& a, const PackageFile& b) {
    return a.archivePath < b.archivePath;
  });
  // After sorting, equal paths sit next to each other, so one pass finds the first path that two
  // folders provide.
  auto twin = std::adjacent_find(files->begin(), files->end(),
                                 [](const PackageFile& a, const PackageFile& b) {
                                   return a.archivePath == b.archivePath;
                                 });
  if (twin != files->end()) {
    *error = "two folders provide " + twin->archivePath;
    return false;
  }
  return true;
}

bool WriteZipPackage(const fs::path& output, const std::vector<PackageFile>& files,
                     const std::string& password, std::string* error) {
  std::error_code ec;
  // A failure to create the folder is not reported here; it shows up when the temporary file
  // cannot be opened.
  if (output.has_parent_path()) fs::create_directories(output.parent_path(), ec);
  fs::path temporary = output;
  // The temporary file sits beside the output, for example "ui.zip.tmp-4711", so the final rename
  // stays in one folder. The process id keeps two runs apart.
  temporary += ".tmp-" + std::to_string(::getpid());

  std::unique_ptr<archive, WriterFree> writer(archive_write_new());
  // Names are stored as UTF-8 and flagged so, whatever the build's locale.
  bool ok = writer && archive_write_set_format_zip(writer.get()) == ARCHIVE_OK &&
            archive_write_set_options(writer.get(), "zip:hdrcharset=UTF-8") == ARCHIVE_OK;
  // An empty password sets no encryption options, and the package is written plain.
  if (ok && !password.empty()) {
    ok = archive_write_set_options(writer.get(), "zip:encryption=zipcrypt") == ARCHIVE_OK &&
         archive_write_set_passphrase(writer.get(), password.c_str()) == ARCHIVE_OK;
  }
  ok = ok && archive_write_open_filename(writer.get(), temporary.c_str()) == ARCHIVE_OK;
  // The message is set only for a setup failure; the later steps write their own.
  if (!ok) {
    *error = "cannot start " + temporary.string() + ": " + ArchiveError(writer.get());
  }
  ok = ok && WriteEntries(writer.get(), files, error);
  if (ok && archive_write_close(writer.get()) != ARCHIVE_OK) {
    *error = "cannot finish " + temporary.string() + ": " + ArchiveError(writer.get());
    ok = false;
  }
  // The writer is freed before the rename or removal, so the temporary file is no longer held
  // open.
  writer.reset();
  if (ok) {
    // The rename replaces any earlier package in one step, so readers see either the old package
    // or the whole new one.
    fs::rename(temporary, output, ec);
    if (ec) *error = "cannot replace " + output.string() + ": " + ec.message();
    ok = !ec;
  }
  // After any failure only the temporary file is removed; the output path is never touched.
  if (!ok) fs::remove(temporary, ec);
  return ok;
}

}  // namespace LM::pack
