#include "render/output/copy_selection.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/logging.h"

namespace LM {

namespace {

std::unique_ptr<win::ClipboardSelectionOwner>& CopySelectionOwner() {
  static std::unique_ptr<win::ClipboardSelectionOwner> owner;
  return owner;
}

// Once refused, the owner is not tried again on every copy.
bool& CopySelectionRefused() {
  static bool refused = false;
  return refused;
}

}  // namespace

void EndCopySelection() {
  CopySelectionOwner().reset();
  CopySelectionRefused() = false;
}

bool OfferCopyOnX11(std::vector<win::SelectionTarget> targets) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || CopySelectionRefused())
    return false;
  auto& owner = CopySelectionOwner();
  if (!owner) {
    const char* display = std::getenv("DISPLAY");
    win::SelectionFailure why = win::SelectionFailure::kNone;
    owner = win::ClipboardSelectionOwner::Start(display ? display : "", &why);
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
      owner.reset();
      return false;
  }
}

}  // namespace LM
