#pragma once
// The process-wide list of recommended programs ("dat/qr.dat" below the
// program folder). Only its folder and load steps exist so far: the file is
// packed data, which this build cannot read, so the list always stays empty.

#include <mutex>
#include <string>

namespace LM::query {

class RecommendQuery {
 public:
  static constexpr const wchar_t* kFileName = L"dat/qr.dat";

  // Created on first call, from any thread; lives until process exit.
  static RecommendQuery* GetInstance();

  RecommendQuery(const RecommendQuery&) = delete;
  RecommendQuery& operator=(const RecommendQuery&) = delete;

  void SetFolder(const std::wstring& folder);
  std::wstring GetFolder() const;

  // True when there was no file (an empty list, not an error); false when
  // the file is there but could not be read.
  bool Load();
  size_t Count() const { return 0; }

 private:
  RecommendQuery() = default;

  mutable std::mutex mutex_;
  std::wstring folder_;
};

}  // namespace LM::query
