/*
 * Queues section, key and value as UTF-8 and applies them together in Commit. Commit hands
 * UpdateFileLocked a callback that parses the file's current text, sets each queued change in
 * order and serializes the result. The path's backslashes become slashes, and a symlink is
 * followed to its target first.
 */
#include "common/ini_write_batch.h"

#include <filesystem>
#include <system_error>

#include "platform/win/os/file_replace.h"
#include "platform/win/os/ini_document.h"
#include "platform/win/os/wide_text.h"
#include "platform/win/os/win_errors.h"

namespace LM {
namespace {

// The mode CIniFile gives a new ini, so either writer makes the same file.
constexpr mode_t kNewIniMode = 0644;

// Writing through a symlink changes its target, not the link.
std::string ResolvedPath(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto target = std::filesystem::canonical(path, ec);
    if (!ec) return target.string();
  }
  return path;
}

}  // namespace

CIniWriteBatch::CIniWriteBatch(std::wstring_view path) : path_(win::Utf8FromWide(path)) {
  for (char& c : path_) {
    if (c == '\\') c = '/';
  }
}

void CIniWriteBatch::Set(std::wstring_view section, std::wstring_view key,
                         std::wstring_view value) {
  changes_.push_back(
      {win::Utf8FromWide(section), win::Utf8FromWide(key), win::Utf8FromWide(value)});
}

DWORD CIniWriteBatch::Commit() {
  // An empty batch returns success without reading or locking the file.
  if (changes_.empty()) return win::ERROR_SUCCESS;
  return win::UpdateFileLocked(
      ResolvedPath(path_), kNewIniMode,
      [this](const std::string* current, std::string* updated, bool* changed) {
        win::CIniDocument doc = win::CIniDocument::Parse(current ? *current : "");
        for (const Change& c : changes_) doc.Set(c.section, c.key, c.value);
        *updated = doc.Serialize();
        *changed = !current || *updated != *current;
        return win::ERROR_SUCCESS;
      });
}

}  // namespace LM
