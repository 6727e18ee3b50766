#pragma once
// Hands the footer tool bar the process-wide recommended-program list and
// the AppState.ini counts of the online services.

#include "dui/recommend_source.h"

namespace LM {

class RecommendListSource : public IRecommendSource {
 public:
  // The process's one source; lives until process exit.
  static RecommendListSource* GetInstance();

  void FillToolbar(const std::function<void(const query::RecommendSofter*)>& add) override;
  int GetRecommendCount(const std::wstring& key) override;
  void SetRecommendCount(const std::wstring& key, int value) override;
};

}  // namespace LM
