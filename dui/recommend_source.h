#pragma once
// What the footer tool bar needs of the recommended-program list and of the
// per-program click record: the list itself lives with the online services,
// which hand it here at start-up. With none set the bar has no programs.

#include <functional>
#include <string>

#include "dui/recommend_softer.h"

namespace LM {

class IRecommendSource {
 public:
  virtual ~IRecommendSource() = default;
  // Calls `add` once per program in the list's order; the records stay the
  // list's.
  virtual void FillToolbar(const std::function<void(const query::RecommendSofter*)>& add) = 0;
  // The stored count of a program (0 when none), and storing one.
  virtual int GetRecommendCount(const std::wstring& key) = 0;
  virtual void SetRecommendCount(const std::wstring& key, int value) = 0;
};

// Process-wide; not owned. UI thread.
void SetRecommendSource(IRecommendSource* source);
IRecommendSource* GetRecommendSource();

}  // namespace LM
