/*
 * Indexes a resource folder once and then serves look-ups from that index. Init walks the folder
 * tree and maps a key built from each regular file's relative path to the file's full path.
 * HasResource and GetRawBuffer resolve a type and name through FindResKey against that map;
 * GetRawBuffer reads the file from disk on each call. Until Init succeeds the map is empty and
 * every look-up fails.
 */
#include "platform/soui/s_res_provider_files.h"

#include <fstream>
#include <system_error>

#include "platform/soui/toolkit_text.h"

namespace SOUI {

bool SResProviderFiles::Init(const std::wstring& folder) {
  files_.clear();
  // Backslashes become slashes, so a folder written with either separator names the same path.
  std::wstring normalized = folder;
  for (auto& c : normalized) {
    if (c == L'\\') c = L'/';
  }
  std::filesystem::path root(WideToUtf8(normalized));
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return false;
  std::filesystem::recursive_directory_iterator it(root, ec), end;
  if (ec) return false;
  // Errors come back through `ec` instead of exceptions, and any error ends Init with false.
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    if (!it->is_regular_file(ec)) continue;
    // Files whose key comes out empty are left out, and a later file with the same key replaces
    // the earlier one.
    std::string key = ResIndexKey(it->path().lexically_relative(root).generic_string());
    if (!key.empty()) files_[key] = it->path();
  }
  return true;
}

bool SResProviderFiles::HasResource(const std::wstring& type, const std::wstring& name) const {
  return !FindResKey(files_, type, name).empty();
}

bool SResProviderFiles::GetRawBuffer(const std::wstring& type, const std::wstring& name,
                                     std::string* bytes) const {
  std::string key = FindResKey(files_, type, name);
  if (key.empty()) return false;
  const std::filesystem::path& path = files_.at(key);
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // With a null `bytes` the call only reports that the file exists and is within the size bound.
  if (ec || size > kMaxFileBytes) return false;
  if (!bytes) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data(static_cast<size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  // A short read fails and leaves `*bytes` untouched.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return false;
  *bytes = std::move(data);
  return true;
}

}  // namespace SOUI
