#include "assist/recommend_query.h"

#include <filesystem>
#include <system_error>

#include "common/dat_lib.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "platform/base/logging.h"

namespace LM::query {

RecommendQuery* RecommendQuery::GetInstance() {
  // Owns nothing but a folder name, so dying with the other function-local
  // statics at process exit is safe.
  static RecommendQuery instance;
  return &instance;
}

void RecommendQuery::SetFolder(const std::wstring& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

std::wstring RecommendQuery::GetFolder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

bool RecommendQuery::Load() {
  const std::wstring path = LM::CombinePath(GetFolder(), kFileName);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::path(LM::ToNativePath(path)), error)) return true;
  // The records are not taken from the text yet; only a damaged file counts.
  if (LM::ReadDatLibFile(path).empty()) {
    LOG(WARNING) << "Recommended-program list " << path << " is damaged or empty";
    return false;
  }
  return true;
}

}  // namespace LM::query
