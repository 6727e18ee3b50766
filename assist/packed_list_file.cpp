/*
 * Reports whether a packed list file is absent, logging when one exists but cannot be read.
 */
#include "assist/packed_list_file.h"

#include "common/native_path.h"
#include "platform/base/logging.h"

#include <filesystem>
#include <system_error>

namespace LM::assist {

bool LoadUnreadablePackedList(const std::wstring& path, const char* what) {
  std::error_code error;
  // An error while checking existence counts as no file.
  if (!std::filesystem::exists(std::filesystem::path(ToNativePath(path)), error)) return true;
  LOG(WARNING) << what << " " << path
               << " is left unread: packed data files cannot be read in this build";
  return false;
}

}  // namespace LM::assist
