#include "common/replace_file.h"

#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM {

bool ReplaceFileWith(const std::string& target,
                     const std::function<bool(const std::string& tempPath)>& write) {
  if (target.empty() || !write) return false;
  return win::ReplaceFileUsing(target, win::kNewFileModeFromUmask,
                               [&](int, const std::string& path) { return write(path); }) ==
         win::ERROR_SUCCESS;
}

}  // namespace LM
