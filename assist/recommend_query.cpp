#include "assist/recommend_query.h"

#include "assist/packed_list_file.h"
#include "common/path_text.h"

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
  return LM::assist::LoadUnreadablePackedList(LM::CombinePath(GetFolder(), kFileName),
                                              "Recommended-program list");
}

}  // namespace LM::query
