// The image view following its folder on disk: pictures other programs add,
// remove or rename come and go from the list while one is shown.

#include <algorithm>
#include <string>
#include <vector>

#include "common/directory_ops.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_api.h"
#include "render/views/image_view.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/pipeline/image_provide.h"
#include "viewer/view/preview_popups.h"

namespace LM {

void CImagePreviewView::OnFolderChanged(bool folderGone) {
  // A folder gone is read too: its pictures leave the list (the one on
  // screen stays until the user steps off it), and the title counts what
  // is left instead of pictures that are no more.
  if (!files_) return;
  if (folderGone) LOG(INFO) << "The folder of the pictures is gone";
  // The listing still running reads the folder anyway; one reading after it
  // catches what it missed.
  if (files_->IsListing()) {
    rescanAfterListing_ = true;
    return;
  }
  const HWND view = hwnd_;
  files_->RescanInBackground([view] { ::PostMessage(view, WM_FOLDER_RESCANNED, 0, 0); });
}

bool CImagePreviewView::TakeRescan() {
  if (!files_) return false;
  std::wstring shown;
  const bool hasShown = files_->GetPath(CurrentIndex(), &shown) == 0;
  if (!files_->Rescan()) {
    // Back on disk under its name: an ordinary member of the list again.
    if (!goneShown_.empty() && PathExists(goneShown_)) goneShown_.clear();
    return false;
  }
  int oldCount = 0;
  files_->GetCount(&oldCount);
  // The names listed so far, only when the shown file left its name: the
  // new names among them may be where it went.
  std::vector<std::wstring> listedBefore;
  if (hasShown && shown != goneShown_ && shown == shownFilePath_ && !PathExists(shown)) {
    listedBefore.reserve(static_cast<std::size_t>(oldCount));
    for (int i = 0; i < oldCount; ++i) {
      std::wstring path;
      if (files_->GetPathAt(i, &path) == 0) listedBefore.push_back(std::move(path));
    }
    std::sort(listedBefore.begin(), listedBefore.end());
  }
  const int before = CurrentIndex();
  unsigned index = static_cast<unsigned>(before);
  if (files_->ApplyRescan(&index) != 0) return false;
  int shownIndex = static_cast<int>(index);
  if (hasShown) {
    int found = -1;
    const std::wstring renamed =
        listedBefore.empty() ? std::wstring() : FindShownRenamed(shown, listedBefore);
    if (files_->IndexOf(shown, &found) == 0) {
      shownIndex = found;
      if (shown == goneShown_) goneShown_.clear();
    } else if (!renamed.empty() && files_->IndexOf(renamed, &found) == 0) {
      // Renamed by another program: the same picture under its new name.
      shownIndex = found;
      FollowShownRename(shown, renamed);
    } else if (loadState_ != PreviewLoadState::kNone) {
      // Its file went away while it is on screen: it stays, and stays
      // counted, until the user steps off it; the step goes on from here.
      if (files_->Add(shown, &found) == 0) {
        shownIndex = found;
        goneShown_ = shown;
      }
    }
  }
  // A picture still decoding is the same file under its new index.
  if (lateIndex_ == before && lateIndex_ >= 0) lateIndex_ = shownIndex;
  files_->SetCurrentIndex(shownIndex);
  int count = 0;
  files_->GetCount(&count);
  LOG(INFO) << "Folder read again: " << count << " pictures, the shown one at " << shownIndex;
  if (provider_) provider_->ListReordered();
  // A running show goes on over the new list, and one that had too few
  // pictures to step starts stepping.
  slideShow_.ListChanged(oldCount, count);
  if (IsSlidePlaying() && !IsTimerRunning(kSlideTimer) && count > 1)
    RestartSlideTimerWith(SlideIntervalSeconds());
  UpdateTitle();
  if (popups_.SlideBar()) popups_.SlideBar()->UpdatePosition();
  return true;
}

std::wstring CImagePreviewView::FindShownRenamed(const std::wstring& shown,
                                                 const std::vector<std::wstring>& before) {
  int count = 0;
  if (!files_ || files_->GetCount(&count) != 0) return {};
  std::vector<std::wstring> fresh;
  for (int i = 0; i < count; ++i) {
    std::wstring path;
    if (files_->GetPathAt(i, &path) != 0 || path == shown) continue;
    if (!std::binary_search(before.begin(), before.end(), path)) fresh.push_back(std::move(path));
  }
  return FindRenamedFile(shownFile_, fresh);
}

void CImagePreviewView::FollowShownRename(const std::wstring& shown, const std::wstring& renamed) {
  LOG(INFO) << "The shown picture " << shown << " was renamed to " << renamed;
  if (current_ && current_ != errorPicture_.get()) current_->FileMoved(renamed);
  // The cached picture and a decode still under way belong to the new name.
  if (provider_) provider_->RenamePath(shown, renamed);
  if (latePath_ == shown) latePath_ = renamed;
  shownFilePath_ = renamed;
  if (goneShown_ == shown) goneShown_.clear();
}

void CImagePreviewView::LeaveGoneShown(const std::wstring& path) {
  if (goneShown_.empty() || !files_) return;
  const std::wstring gone = std::move(goneShown_);
  goneShown_.clear();
  if (files_->Forget(gone, nullptr) != 0) return;
  int index = 0;
  if (files_->IndexOf(path, &index) != 0) return;
  files_->SetCurrentIndex(index);
  // Read-ahead entries follow their files to the indices they have now.
  if (provider_) provider_->ListReordered();
}

}  // namespace LM
