#pragma once
// One recommended program of the packed program list; the list owns its
// records and keeps them until the process ends.

#include <string>

namespace LM::query {

struct RecommendSofter {
  std::wstring Url;
  std::wstring Icon;
  std::wstring FileName;
  std::wstring DisplayName;
  std::wstring Discript;
  std::wstring FullName;
  bool IsDownload = false;
  std::wstring RegiseterKey;
};

}  // namespace LM::query
