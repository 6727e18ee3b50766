#pragma once
// The process-wide list of recommended programs ("dat/qr.dat" below the
// program folder), a packed data file. Only its folder and load steps exist
// so far: the load checks the file, but no record is taken from it, so the
// list stays empty.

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

  // True when there was no file (an empty list, not an error) or it reads;
  // false when the file is there but damaged or empty.
  bool Load();
  size_t Count() const { return 0; }

 private:
  RecommendQuery() = default;

  mutable std::mutex mutex_;
  std::wstring folder_;
};

}  // namespace LM::query
