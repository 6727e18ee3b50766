#pragma once
// A trash for tests: remembers what it was given, moves nothing, and fails
// for the paths it was told to.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/shell/trash.h"

namespace LM::win::shell {

class FakeTrash : public ITrash {
 public:
  TrashResult MoveToTrash(const std::string& nativePath) override;

  void FailFor(const std::string& nativePath, TrashResult result);
  // Every path asked about, failed ones included, in order.
  std::vector<std::string> Requests() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::map<std::string, TrashResult> failures_;
};

}  // namespace LM::win::shell
