#include "render/output/copy_selection.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/logging.h"

namespace LM {

namespace {

// A plain pointer, never destroyed with the statics: the library's end may
// come from another static's destructor at the process's exit, after a
// static owner would already be gone. Ended only by EndCopySelection.
win::ClipboardSelectionOwner*& CopySelectionOwner() {
  static win::ClipboardSelectionOwner* owner = nullptr;
  return owner;
}

// Once refused, the owner is not tried again on every copy.
bool& CopySelectionRefused() {
  static bool refused = false;
  return refused;
}

}  // namespace

void EndCopySelection() {
  delete std::exchange(CopySelectionOwner(), nullptr);
  CopySelectionRefused() = false;
}

bool OfferCopyOnX11(std::vector<win::SelectionTarget> targets) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || CopySelectionRefused())
    return false;
  auto& owner = CopySelectionOwner();
  if (!owner) {
    const char* display = std::getenv("DISPLAY");
    win::SelectionFailure why = win::SelectionFailure::kNone;
    owner = win::ClipboardSelectionOwner::Start(display ? display : "", &why).release();
    if (!owner) {
      CopySelectionRefused() = true;
      LOG(WARNING) << "Copy served by the toolkit: " << win::SelectionFailureText(why);
      return false;
    }
  }
  const win::SelectionFailure result = owner->Offer(std::move(targets));
  switch (result) {
    case win::SelectionFailure::kNone:
      return true;
    case win::SelectionFailure::kTimedOut:
      // Asked, and granted once the server answers: a second owner now
      // would fight it.
      LOG(WARNING) << "Copy: " << win::SelectionFailureText(result);
      return true;
    default:
      LOG(WARNING) << "Copy served by the toolkit: " << win::SelectionFailureText(result);
      delete std::exchange(owner, nullptr);
      return false;
  }
}

}  // namespace LM
