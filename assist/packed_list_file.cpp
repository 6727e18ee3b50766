#include "assist/packed_list_file.h"

#include "common/native_path.h"
#include "platform/base/logging.h"

#include <filesystem>
#include <system_error>

namespace LM::assist {

std::wstring JoinListPath(const std::wstring& folder, const std::wstring& relative) {
  if (folder.empty()) return relative;
  const wchar_t last = folder.back();
  return (last == L'/' || last == L'\\') ? folder + relative : folder + L"/" + relative;
}

bool LoadUnreadablePackedList(const std::wstring& path, const char* what) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::path(ToNativePath(path)), error)) return true;
  LOG(WARNING) << what << " " << path
               << " is left unread: packed data files cannot be read in this build";
  return false;
}

}  // namespace LM::assist
