/*
 * Adapts the tool bar's recommendation interface to the query module: the tool bar list comes from
 * the query singleton, and counts are read and written by key through the module's free functions.
 */
#include "app/recommend_list_source.h"

#include "assist/recommend_query.h"

namespace LM {

RecommendListSource* RecommendListSource::GetInstance() {
  // Built on the first call, and C++ runs this initialisation only once even when threads race.
  static RecommendListSource instance;
  return &instance;
}

void RecommendListSource::FillToolbar(
    const std::function<void(const query::RecommendSofter*)>& add) {
  query::RecommendQuery::GetInstance()->FillToolbar(add);
}

int RecommendListSource::GetRecommendCount(const std::wstring& key) {
  return query::GetRecommendCount(key);
}

void RecommendListSource::SetRecommendCount(const std::wstring& key, int value) {
  query::SetRecommendCount(key, value);
}

}  // namespace LM
