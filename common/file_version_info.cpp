#include "common/file_version_info.h"

#include "common/elf_section.h"
#include "common/native_path.h"
#include "common/string_conversion.h"
#include "common/version_section.h"

namespace LM {
namespace {

// Version texts are a few lines; anything larger is not ours.
constexpr std::size_t kMaxVersionBytes = 64 * 1024;

// Lines end at "\n" or NUL (each binary's pieces are NUL-terminated, and a
// linker may put several side by side); a line without "=" or with an empty
// key is skipped.
std::vector<std::pair<std::wstring, std::wstring>> ParseVersionText(const std::string& bytes) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of(std::string("\n\0", 2), start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    entries.emplace_back(UTF8ToUnicode(line.substr(0, equals)), UTF8ToUnicode(line.substr(equals + 1)));
  }
  return entries;
}

}  // namespace

bool CFileVersionInfo::Open(const std::wstring& path) {
  Close();
  std::string bytes;
  if (path.empty() ||
      !ReadElfSection(ToNativePath(path), LUMO_VERSION_SECTION_NAME, kMaxVersionBytes, bytes)) {
    return false;
  }
  entries_ = ParseVersionText(bytes);
  return IsOpen();
}

void CFileVersionInfo::Close() { entries_.clear(); }

std::wstring CFileVersionInfo::GetString(const std::wstring& key) const {
  for (const auto& [name, value] : entries_) {
    if (name == key) return value;
  }
  return {};
}

}  // namespace LM
