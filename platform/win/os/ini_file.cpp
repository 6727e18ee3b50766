/*
 * Offers the Windows profile-string calls over a UTF-8 ini file. Wide names and values are
 * converted to UTF-8 and handed to CIniDocument. Reads load and parse the whole file on every call
 * without a lock. Writes run their edit as a callback inside UpdateFileLocked, which passes the
 * current text under the file's lock and replaces the file with the result.
 */
#include "platform/win/os/ini_file.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/win/os/file_replace.h"
#include "platform/win/os/ini_document.h"
#include "platform/win/os/wide_text.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

constexpr mode_t kNewIniMode = 0644;

std::vector<std::wstring> Widen(const std::vector<std::string>& names) {
  std::vector<std::wstring> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(WideFromUtf8(n));
  return out;
}

}  // namespace

bool ParseProfileInt(std::wstring_view text, int* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // At least one digit must follow the optional sign, so "+" or "x1" fails; parsing stops at the
  // first non-digit, so "12abc" gives 12.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Held at INT_MAX + 1 so long digit runs cannot overflow, and a negated value still reaches
    // INT_MIN exactly.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  // "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN.
  if (value > INT_MAX) value = INT_MAX;
  *out = static_cast<int>(value);
  return true;
}

CIniFile::CIniFile(std::wstring_view path) : path_(Utf8FromWide(path)) {
  // Backslashes become '/', so cfg\app.ini opens cfg/app.ini.
  for (char& c : path_) {
    if (c == '\\') c = '/';
  }
}

std::string CIniFile::ReadText() const {
  std::string bytes;
  // A file that is missing, unreadable or too large reads as empty text, so lookups fall back to
  // their defaults.
  if (ReadFileBytes(path_, &bytes) != ERROR_SUCCESS) return {};
  return bytes;
}

// Writing through a symlink must change its target, not replace the link.
std::string CIniFile::WritePath() const {
  std::error_code ec;
  // canonical fails when the link's final target does not exist, and then the link's own path is
  // used.
  if (std::filesystem::is_symlink(path_, ec)) {
    const auto target = std::filesystem::canonical(path_, ec);
    if (!ec) return target.string();
  }
  return path_;
}

bool CIniFile::GetString(std::wstring_view section, std::wstring_view key,
                         std::wstring* value) const {
  // Every call reads the file anew, so two lookups can see different versions when a writer
  // replaces it between them.
  const auto found =
      CIniDocument::Parse(ReadText()).Get(Utf8FromWide(section), Utf8FromWide(key));
  if (!found) return false;
  *value = WideFromUtf8(*found);
  return true;
}

std::wstring CIniFile::GetString(std::wstring_view section, std::wstring_view key,
                                 std::wstring_view default_value) const {
  std::wstring value;
  if (GetString(section, key, &value)) return value;
  // Windows drops the default's trailing blanks.
  while (!default_value.empty() && default_value.back() == L' ') default_value.remove_suffix(1);
  return std::wstring(default_value);
}

int CIniFile::GetInt(std::wstring_view section, std::wstring_view key, int default_value) const {
  std::wstring value;
  int number = 0;
  if (!GetString(section, key, &value) || !ParseProfileInt(value, &number)) {
    return default_value;
  }
  return number;
}

std::vector<std::wstring> CIniFile::SectionNames() const {
  return Widen(CIniDocument::Parse(ReadText()).SectionNames());
}

std::vector<std::wstring> CIniFile::KeyNames(std::wstring_view section) const {
  return Widen(CIniDocument::Parse(ReadText()).KeyNames(Utf8FromWide(section)));
}

DWORD CIniFile::WriteString(std::wstring_view section, std::wstring_view key,
                            std::wstring_view value) {
  // Converted before the lock is taken; the callback captures them by reference and runs within
  // this call.
  const std::string s = Utf8FromWide(section), k = Utf8FromWide(key), v = Utf8FromWide(value);
  return UpdateFileLocked(WritePath(), kNewIniMode,
                          [&](const std::string* current, std::string* updated, bool* changed) {
                            // A missing file parses as empty, so Set appends the section and the
                            // key, and the new file holds just those two lines.
                            CIniDocument doc = CIniDocument::Parse(current ? *current : "");
                            // A rejected name or value ends the cycle with this status, and the
                            // file stays as it was.
                            if (!doc.Set(s, k, v)) return ERROR_INVALID_PARAMETER;
                            *updated = doc.Serialize();
                            *changed = !current || *updated != *current;
                            return ERROR_SUCCESS;
                          });
}

DWORD CIniFile::DeleteKey(std::wstring_view section, std::wstring_view key) {
  const std::string s = Utf8FromWide(section), k = Utf8FromWide(key);
  return UpdateFileLocked(WritePath(), kNewIniMode,
                          [&](const std::string* current, std::string* updated, bool* changed) {
                            // A missing file has nothing to remove: success, and no file is
                            // created.
                            if (!current) return ERROR_SUCCESS;
                            CIniDocument doc = CIniDocument::Parse(*current);
                            *changed = doc.DeleteKey(s, k);
                            // Serialized only when a line was removed, so an unchanged file is not
                            // rewritten.
                            if (*changed) *updated = doc.Serialize();
                            return ERROR_SUCCESS;
                          });
}

DWORD CIniFile::DeleteSection(std::wstring_view section) {
  const std::string s = Utf8FromWide(section);
  return UpdateFileLocked(WritePath(), kNewIniMode,
                          [&](const std::string* current, std::string* updated, bool* changed) {
                            if (!current) return ERROR_SUCCESS;
                            CIniDocument doc = CIniDocument::Parse(*current);
                            *changed = doc.DeleteSection(s);
                            if (*changed) *updated = doc.Serialize();
                            return ERROR_SUCCESS;
                          });
}

}  // namespace LM::win
