/*
 * A test double for the trash: each request is recorded under one mutex before anything else is
 * checked, so empty paths are recorded too; answers come from the table FailFor fills, and an
 * unlisted path succeeds.
 */
#include "platform/win/shell/fake_trash.h"

namespace LM::win::shell {

TrashResult FakeTrash::MoveToTrash(const std::string& nativePath) {
  std::lock_guard lock(mutex_);
  requests_.push_back(nativePath);
  if (nativePath.empty()) return {TrashFailure::kEmptyPath, {}};
  const auto failure = failures_.find(nativePath);
  return failure == failures_.end() ? TrashResult{} : failure->second;
}

void FakeTrash::FailFor(const std::string& nativePath, TrashResult result) {
  std::lock_guard lock(mutex_);
  failures_[nativePath] = std::move(result);
}

std::vector<std::string> FakeTrash::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace LM::win::shell
