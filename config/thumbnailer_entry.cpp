/*
 * Builds, writes and removes the desktop thumbnailer entry that points the file manager at
 * Lumopeek in one program folder. BuildText assembles the entry from the extension table, Write
 * stores it at the per-user path that Path gives, and Remove deletes it there; Path and Remove
 * need no instance.
 */
#include "config/thumbnailer_entry.h"

#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <set>
#include <system_error>

#include "formats/file_assoc.h"
#include "common/native_path.h"
#include "common/system_folders.h"
#include "config/extension_settings.h"
#include "platform/peek/peek_thumbnail.h"
#include "platform/win/shell/desktop_entry.h"

namespace LM {

namespace fs = std::filesystem;

ThumbnailerEntry::ThumbnailerEntry(std::wstring program_folder)
    : program_folder_(std::move(program_folder)) {
  // Strips trailing slashes or backslashes but never the last character, so "/opt/lumo//" becomes
  // "/opt/lumo" and a bare "/" is kept.
  while (program_folder_.size() > 1 &&
         (program_folder_.back() == L'/' || program_folder_.back() == L'\\'))
    program_folder_.pop_back();
}

std::string ThumbnailerEntry::Path() {
  const std::wstring data = GetKnownFolder(KnownFolder::kLocalAppData);
  // Without a data folder there is no place for the entry; Write treats the empty result as
  // failure and Remove as nothing to remove.
  if (data.empty()) return {};
  return (fs::path(ToNativePath(data)) / "thumbnailers" / kFileName).string();
}

std::string ThumbnailerEntry::BuildText() const {
  const std::string program = ToNativePath(program_folder_ + L"/Lumopeek");
  std::string types;
  std::set<std::string> seen;
  for (const ExtensionSetting& row : ExtensionSettings()) {
    std::wstring extension = L".";
    for (wchar_t c : row.name) extension += static_cast<wchar_t>(std::towlower(c));
    // Only what the thumbnailer itself decodes: a claimed type it cannot
    // read would leave the file manager with a failed preview.
    if (!PeekReadsExtension(QString::fromStdWString(extension.substr(1)))) continue;
    const std::string type = FileAssoc::ContentTypeFor(extension);
    // Several extensions can map to one content type; the set keeps each once, and every type ends
    // with ";", the form the MimeType line uses.
    if (!type.empty() && seen.insert(type).second) types += type + ";";
  }
  std::string text = "[Thumbnailer Entry]\n";
  text += "TryExec=" + win::shell::EscapeEntryValue(program) + "\n";
  text += "Exec=" + win::shell::EscapeEntryValue(
                        win::shell::BuildExecLine({program, "-s"}, "%s %i %o")) + "\n";
  text += "MimeType=" + types + "\n";
  return text;
}

bool ThumbnailerEntry::Write() const {
  const std::string path = Path();
  if (path.empty()) return false;
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  if (error) return false;
  return win::shell::ReplaceFileContents(path, BuildText());
}

bool ThumbnailerEntry::Remove() {
  const std::string path = Path();
  // An entry that has no folder, or never existed, counts as removed; fs::remove with an error
  // code reports no error for a missing file.
  if (path.empty()) return true;
  std::error_code error;
  fs::remove(path, error);
  return !error;
}

}  // namespace LM
