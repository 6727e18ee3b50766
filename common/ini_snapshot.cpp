/*
 * Reads an ini file once into a parsed document and answers every later lookup from that copy, so
 * changes made to the file after construction are never seen.
 */
#include "common/ini_snapshot.h"

#include "platform/win/os/file_replace.h"
#include "platform/win/os/wide_text.h"
#include "platform/win/os/win_errors.h"

namespace LM {

CIniSnapshot::CIniSnapshot(const std::wstring& path) {
  std::string native = win::Utf8FromWide(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  std::string bytes;
  if (native.empty() || win::ReadFileBytes(native, &bytes) != win::ERROR_SUCCESS) bytes.clear();
  document_ = win::CIniDocument::Parse(bytes);
}

std::wstring CIniSnapshot::Get(std::wstring_view section, std::wstring_view key,
                               std::wstring_view default_value) const {
  const auto found = document_.Get(win::Utf8FromWide(section), win::Utf8FromWide(key));
  std::wstring value = found ? win::WideFromUtf8(*found) : std::wstring(default_value);
  // A value of 260 or more characters keeps its first 259, as a 260-character buffer ending in a
  // zero would.
  if (value.size() >= kReadBufferChars) value.resize(kReadBufferChars - 1);
  return value;
}

}  // namespace LM
