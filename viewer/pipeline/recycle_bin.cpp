/*
 * Moves paths to the trash through the test override when one is set, otherwise through the system
 * trash, logging each failure and returning the first. Delete answers carry a trash failure as an
 * offset from kDeleteRefusedByTrash, and the reverse mapping turns any answer outside that range
 * back into kNone.
 */
#include "viewer/pipeline/recycle_bin.h"

#include <atomic>

#include "common/native_path.h"
#include "platform/base/logging.h"
#include "platform/win/shell/gio_trash.h"

namespace LM {
namespace {

// Atomic, so a test can set it while another thread reads it in CurrentTrash.
std::atomic<win::shell::ITrash*> g_trashOverride{nullptr};

win::shell::ITrash& CurrentTrash() {
  win::shell::ITrash* trash = g_trashOverride.load();
  return trash ? *trash : win::shell::SystemTrash();
}

}  // namespace

win::shell::TrashResult MoveToRecycleBin(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return {win::shell::TrashFailure::kEmptyPath, {}};
  win::shell::ITrash& trash = CurrentTrash();
  // Holds only the earliest failure: once it is not ok, later failures are logged but never
  // replace it.
  win::shell::TrashResult first;
  for (const std::wstring& path : paths) {
    // An empty wide path must not reach the trash as the current folder.
    win::shell::TrashResult result =
        path.empty() ? win::shell::TrashResult{win::shell::TrashFailure::kEmptyPath, {}}
                     : trash.MoveToTrash(ToNativePath(path));
    if (result.ok()) continue;
    LOG(WARNING) << "Could not move \"" << path << "\" to the trash ("
                 << win::shell::TrashFailureName(result.reason) << "): " << result.message;
    if (first.ok()) first = std::move(result);
  }
  return first;
}

// Example: a reason whose enum value is 3 gives 0x100 + 3 = 259.
int DeleteAnswerFor(win::shell::TrashFailure reason) {
  return kDeleteRefusedByTrash + static_cast<int>(reason);
}

win::shell::TrashFailure TrashFailureOfDeleteAnswer(int answer) {
  using win::shell::TrashFailure;
  const int reason = answer - kDeleteRefusedByTrash;
  // Example: a declined answer of 1 gives 1 - 256 = -255, which is below kNone and so maps back to
  // kNone.
  if (reason <= static_cast<int>(TrashFailure::kNone) ||
      reason > static_cast<int>(TrashFailure::kOther))
    return TrashFailure::kNone;
  return static_cast<TrashFailure>(reason);
}

void SetRecycleBinForTesting(win::shell::ITrash* trash) { g_trashOverride.store(trash); }

}  // namespace LM
