#pragma once
// A toolbox list of one program, so the toolbox popup has a button to show
// (an empty popup is never shown). An instance must outlive every frame that
// used it: the bar's buttons keep its record.

#include <functional>
#include <string>

#include "dui/recommend_source.h"

namespace LM {

class OneProgramSource : public IRecommendSource {
 public:
  void FillToolbar(const std::function<void(const query::RecommendSofter*)>& add) override {
    add(&record_);
  }
  int GetRecommendCount(const std::wstring&) override { return 0; }
  void SetRecommendCount(const std::wstring&, int) override {}

 private:
  query::RecommendSofter record_ = [] {
    query::RecommendSofter record;
    record.Url = L"https://example.invalid/tool";
    record.FileName = L"tool";
    record.DisplayName = record.Discript = record.FullName = L"Tool";
    return record;
  }();
};

}  // namespace LM
