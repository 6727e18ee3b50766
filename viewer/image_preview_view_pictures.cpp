// The image view's pictures: binding a folder, stepping through it, the
// error picture, the title, animation frames, the slide show and drops.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/formats/file_types.h"
#include "common/directory_ops.h"
#include "common/file_system_ops.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "common/system_settings.h"
#include "common/user_config.h"
#include "render/image_file_info.h"
#include "render/image_view.h"
#include "render/lumoblit.h"
#include "viewer/disc_files.h"
#include "viewer/image_load_thread.h"
#include "viewer/image_preview_view.h"
#include "viewer/image_provide.h"
#include "viewer/preview_host.h"
#include "viewer/render_factory_lease.h"

namespace LM {

namespace {

// FIFOs, sockets and devices are never opened: a read could block for ever.
bool IsRegularFile(const std::wstring& path) {
  // The error_code overload makes a missing or unreadable path report false instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(ToNativePath(path), error);
}

// Rounds to a whole percent: a zoom of 1.5 gives "150%" and 0.126 gives "13%".
std::wstring ZoomText(double zoom) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%.0f%%", zoom * 100.0);
  return text;
}

}  // namespace

// Closes and detaches the previous list before taking the new one. An empty path only binds the
// list and succeeds. A path the list cannot find returns false and leaves currentIndex_ unchanged.
// With a provider, the pictures it loaded for the old indexes are dropped and the picture at the
// new index is loaded through StepIndex(0).
bool CImagePreviewView::SetFiles(std::unique_ptr<IInternalFiles> files, const std::wstring& path) {
  if (files_ && files_ != files) {
    files_->SetProgress(nullptr);
    files_->Close();
  }
  files_ = std::move(files);
  // The provider never keeps a list the view no longer holds.
  if (provider_) provider_->SetFiles(files_.get());
  if (files_) files_->SetProgress(this);
  if (path.empty()) return true;
  int index = 0;
  // IndexOf and the other list calls report success as 0.
  if (!files_ || files_->IndexOf(path, &index) != 0) return false;
  currentIndex_ = index;
  if (provider_) {
    provider_->ReleaseLoaded();
    StepIndex(0);
  }
  return true;
}

// Moves currentIndex_ by step with wrap-around, then loads and fits the picture there. With 5
// files, index 4 and step 1 give index 0, and index 0 and step -1 give 4. Step 0 reloads, and a
// one-file list pins the index to 0. A non-zero step needs at least two files, and if the new
// index has no readable path the old index is restored. On a failed load zooming is disabled and
// false is returned while the error picture is shown.
bool CImagePreviewView::StepIndex(int step) {
  if (!files_) return false;
  int count = 0;
  if (files_->GetCount(&count) != 0 || count == 0) return false;
  if (step != 0) {
    if (count < 2) return false;
    int next = currentIndex_ + step;
    if (next < 0) {
      next = count - 1;
    } else if (next >= count) {
      next = 0;
    }
    const int old = currentIndex_;
    currentIndex_ = next;
    std::wstring path;
    if (files_->GetPath(next, &path) != 0) {
      currentIndex_ = old;
      return false;
    }
  } else if (count <= 1) {
    currentIndex_ = 0;
  }
  if (!LoadCurrent(step)) {
    loaded_ = false;
    canZoomIn_ = canZoomOut_ = false;
    UpdateTitle();
    return false;
  }
  // A provided picture may be new or cached, so it takes the view's background and client size
  // after every load.
  current_->SetBackgroundColor(background_);
  const RECT client = ClientRect();
  current_->OnResize(&client);
  UpdateTitle();
  return true;
}

// Gives the previous picture back to the provider, except the error picture, which the view owns,
// and resets the cursor and pan. When the list is missing or fails, the path stays empty, the
// provider returns no picture and the error picture is shown. The sign of step tells the provider
// which way to read ahead. Zoom buttons are re-enabled only when the view was not loaded before;
// otherwise they keep their values.
bool CImagePreviewView::LoadCurrent(int step) {
  std::wstring path;
  if (!files_ || files_->GetPath(currentIndex_, &path) != 0) path.clear();
  StopAnimation();
  if (current_ && current_ != errorPicture_.get() && provider_) provider_->Unuse(current_);
  cursorMode_ = kCursorArrow;
  origin_ = POINT{0, 0};
  current_ = nullptr;
  // Blocks until the loader has the picture (bounded by the provider).
  if (provider_) {
    current_ = provider_->Get(path, currentIndex_,
                              step < 0 ? CImageProvide::kBackward : CImageProvide::kForward);
  }
  // The rescale cache is cleared on every load, whether or not a picture was found.
  if (CRenderFactoryLease factory{services_.renderSource}) factory->ClearRescaleCache();
  if (current_) {
    const bool wasLoaded = loaded_;
    loaded_ = true;
    errorShown_ = false;
    UpdateFrameUi();
    if (!wasLoaded) canZoomIn_ = canZoomOut_ = true;
    FitToView(false);
    if (IsNativeWindow()) current_->UpdateDeviceSize();
    return true;
  }
  loaded_ = false;
  ShowErrorPicture();
  return false;
}

// Created on first use and kept in errorPicture_. If no render factory is leased or creation
// fails, null is returned and the next call tries again.
IImageView* CImagePreviewView::ErrorPicture() {
  if (errorPicture_) return errorPicture_.get();
  CRenderFactoryLease factory{services_.renderSource};
  if (!factory) return nullptr;
  IImageView* picture = factory->CreateImageView(WindowBackgroundColor());
  if (!picture) return nullptr;
  errorPicture_.reset(picture);
  picture->SetHostWindow(hwnd_);
  picture->Load(GetExeFolder() + L"res/error.png", 0);
  return picture;
}

// errorShown_ is set even when ErrorPicture() returns null.
void CImagePreviewView::ShowErrorPicture() {
  current_ = ErrorPicture();
  errorShown_ = true;
  if (current_) current_->SetBackgroundColor(background_);
  FitToView(true);
  update();
}

// Outside a slide show the step's result is returned; during one the call always returns true. A
// running slide timer restarts with a full interval. A paused show passes 0, which only stops the
// timer, so it stays paused.
bool CImagePreviewView::Previous() {
  HideTips();
  if (navigator_) navigator_->Hide();
  if (!slideRunning_) return StepIndex(-1);
  StepIndex(-1);
  RestartSlideTimerWith(IsTimerRunning(kSlideTimer) ? SlideIntervalSeconds() : 0);
  if (slideBar_) slideBar_->UpdatePosition();
  return true;
}

// The end-of-folder tip is shown only outside a slide show, after the step.
bool CImagePreviewView::Next() {
  HideTips();
  if (navigator_) navigator_->Hide();
  if (!slideRunning_) {
    const bool stepped = StepIndex(1);
    ShowEndOfFolderTip();
    return stepped;
  }
  StepIndex(1);
  // The next slide waits a full interval after a step by hand.
  RestartSlideTimerWith(IsTimerRunning(kSlideTimer) ? SlideIntervalSeconds() : 0);
  if (slideBar_) slideBar_->UpdatePosition();
  return true;
}

void CImagePreviewView::HideTips() {
  if (tipsPopup_) tipsPopup_->ShowPopup(false);
}

// Shown when the current picture is the last, e.g. index 4 of 5, or when the list is empty; a
// failing count shows nothing.
void CImagePreviewView::ShowEndOfFolderTip() {
  if (!files_ || !tipsPopup_) return;
  int count = 0;
  if (files_->GetCount(&count) != 0) return;
  if (count != currentIndex_ + 1 && count != 0) return;
  tipsPopup_->SetPopupText(GetLangText(L"IDS_MAINAPP_PICTIPS"));
  tipsPopup_->ShowPopup(true);
  StartTimer(kTipsTimer, kTipsMs);
}

// The provider is detached before the list is destroyed, so it never holds a freed list. The
// current picture is marked unused and then released with its file, which erases it at once if its
// load is done. The error picture stays. Always returns true.
bool CImagePreviewView::CloseCurrent() {
  if (files_) {
    files_->SetProgress(nullptr);
    files_->Close();
    if (provider_) provider_->SetFiles(nullptr);
    files_.reset();
    if (host_) host_->OnFolderListClosed();
  }
  if (current_) {
    StopAnimation();
    if (current_ != errorPicture_.get() && provider_) {
      provider_->Unuse(current_);
      provider_->Release(current_, true);
    }
    current_ = nullptr;
  }
  loaded_ = false;
  errorShown_ = false;
  update();
  return true;
}

// Empty without a list, without a picture, or when the path lookup fails. While the error picture
// is shown, the failed file's path is still returned.
std::wstring CImagePreviewView::GetCurrentPath() {
  std::wstring path;
  if (!files_ || !current_ || files_->GetPath(currentIndex_, &path) != 0) return {};
  return path;
}

// Builds one of three titles: the bare application name; the name, application and position when
// nothing is loaded; or, for a loaded picture with file info, name, pixel size, file size,
// application, position and zoom, like "a.png (800 * 600, <size>) - <app> - <pre> 3/10 <ext> 50%".
// A loaded picture without info and a view without a parent widget get the bare name. An empty
// list shows position 0/0.
void CImagePreviewView::UpdateTitle() {
  if (!host_) return;
  const std::wstring app = GetLangText(L"IDS_MAINAPP_APPTITLE");
  std::wstring title = app;
  int count = 0;
  std::wstring path;
  std::wstring name;
  if (files_ && parentWidget() && files_->GetCount(&count) == 0 &&
      files_->GetPath(currentIndex_, &path) == 0 && GetFullPathFileName(path, name) &&
      !name.empty()) {
    const std::wstring position = GetLangText(L"IDS_MAINAPP_CODE_PRE") + L" " +
                                  std::to_wstring(count == 0 ? 0 : currentIndex_ + 1) + L"/" +
                                  std::to_wstring(count) + L" " +
                                  GetLangText(L"IDS_MAINAPP_CODE_EXT");
    if (loaded_ && current_) {
      if (const ImageFileInfo* info = current_->GetImageInfo()) {
        title = name + L" (" + info->text[kInfoWidth] + L" * " + info->text[kInfoHeight] + L", " +
                info->text[kInfoFileSize] + L") - " + app + L" - " + position + L" " +
                ZoomText(current_->GetZoom());
      }
    } else if (!loaded_) {
      title = name + L" - " + app + L" - " + position;
    }
  }
  host_->SetTitleText(title.empty() ? app : title);
}

// The frame timer stops even with no picture; the bar matching the picture's kind is then hidden.
void CImagePreviewView::StopAnimation() {
  StopTimer(kFrameTimer);
  animationPlaying_ = false;
  if (!current_) return;
  if (current_->IsAnimated()) {
    if (frameBar_) {
      frameBar_->SetPlaying(false);
      frameBar_->Show(false);
    }
  } else if (current_->IsMultiFrame() && imageBar_) {
    imageBar_->Show(false);
  }
}

// An animated picture restarts from its first frame and plays; a multi-frame still picture only
// gets its bar. Either bar stays hidden during a slide show.
void CImagePreviewView::UpdateFrameUi() {
  if (!current_) return;
  if (current_->IsAnimated()) {
    current_->FirstFrame();
    StartFrameTimer();
    animationPlaying_ = true;
    if (frameBar_) {
      frameBar_->SetPlaying(true);
      frameBar_->Show(!slideRunning_);
    }
  } else if (current_->IsMultiFrame() && imageBar_) {
    imageBar_->Show(!slideRunning_);
  }
}

// Stepping by hand pauses an animation; a single-frame picture is only repainted and true is still
// returned.
bool CImagePreviewView::StepFrameBack() {
  if (!current_) return false;
  if (current_->IsAnimated() || current_->IsMultiFrame()) current_->StepFrame(-1);
  if (current_->IsAnimated()) {
    StopTimer(kFrameTimer);
    animationPlaying_ = false;
    if (frameBar_) frameBar_->SetPlaying(false);
  }
  update();
  return true;
}

bool CImagePreviewView::StepFrameForward() {
  if (!current_) return false;
  if (current_->IsAnimated() || current_->IsMultiFrame()) current_->NextFrame();
  if (current_->IsAnimated()) {
    StopTimer(kFrameTimer);
    animationPlaying_ = false;
    if (frameBar_) frameBar_->SetPlaying(false);
  }
  update();
  return true;
}

// Playing advances one frame at once, then starts the frame timer; a picture without animation
// returns true unchanged.
bool CImagePreviewView::SetAnimationPlaying(bool play) {
  if (!current_) return false;
  if (!current_->IsAnimated()) return true;
  if (play) {
    current_->NextFrame();
    StartFrameTimer();
  } else {
    StopTimer(kFrameTimer);
  }
  animationPlaying_ = play;
  update();
  return true;
}

// Starting enters full screen and shows the slide bar. Stopping restores the light background,
// copies it to fullScreenColor_ and leaves full screen. The file count then sets the timer: no
// files cancel the show, one file runs it without a timer, and two or more start it with
// stepsRemaining_ = count - 1. With 5 files that is 4: the first four ticks step and the fifth
// stops the show, unless looping is on.
void CImagePreviewView::ToggleSlideShow(bool on) {
  // Starting needs a picture; stopping never does, or a show whose picture
  // went away could not be left.
  if (on && !current_) return;
  slideRunning_ = on;
  if (on) {
    slideTimerRunning_ = true;
    if (host_ && !host_->IsFullScreen()) host_->ToggleFullScreen();
    if (slideBar_) {
      slideBar_->Show(true);
      slideBar_->OnSlideShowStart(SlideIntervalSeconds(), true);
    }
  } else {
    background_ = kLightBackground;
    if (current_) current_->SetBackgroundColor(background_);
    update();
    fullScreenColor_ = background_;
    if (slideBar_) slideBar_->Show(false);
    if (host_ && host_->IsFullScreen()) host_->ToggleFullScreen();
  }
  // Reset on every toggle, so a countdown never carries over from an earlier show.
  stepsRemaining_ = 0;
  StopTimer(kSlideTimer);
  if (slideRunning_) {
    int count = 0;
    if (!files_ || files_->GetCount(&count) != 0) count = 0;
    if (count == 0) {
      slideRunning_ = false;
    } else if (count >= 2) {
      RestartSlideTimerWith(SlideIntervalSeconds());
      stepsRemaining_ = count - 1;
    }
  }
  if (!on) FitToView(true);
  // Runs after slideRunning_ is settled, so the frame and image bars follow the final state.
  UpdateFrameUi();
}

// In random order k is drawn from 1 to count - 1 and the current index maps to 0, so the target is
// never the shown picture: with 5 files at index 2, k = 2 gives target 0 and step -2. In
// sequential order without looping, stepsRemaining_ counts down and the show stops once it drops
// below 0; the step is -1 or 1 by the reverse setting. A failing count makes the tick do nothing.
void CImagePreviewView::OnSlideTimer() {
  if (!files_) return;
  int count = 0;
  if (files_->GetCount(&count) != 0) return;
  CUserConfig& config = Config();
  int step = 0;
  if (config.GetOrderType() != 0) {
    // Any picture but the shown one may come next; a random show runs until
    // it is stopped.
    if (count < 2) return;
    const int k = std::uniform_int_distribution<int>(1, count - 1)(random_);
    const int target = k == currentIndex_ ? 0 : k;
    step = target - currentIndex_;
  } else {
    if (config.GetSliderPlayLoop() == 0 && --stepsRemaining_ < 0) {
      ToggleSlideShow(false);
      return;
    }
    step = config.GetReversePlay() != 0 ? -1 : 1;
  }
  StepIndex(step);
  if (slideBar_) slideBar_->UpdatePosition();
}

void CImagePreviewView::RestartSlideTimer() {
  if (!slideRunning_) return;
  RestartSlideTimerWith(SlideIntervalSeconds());
}

// The clamped value is stored in the config even when no show runs; a running show restarts with
// it.
void CImagePreviewView::SetSlideInterval(int seconds) {
  seconds = std::clamp(seconds, kMinSlideSeconds, kMaxSlideSeconds);
  Config().SetIntervalTime(seconds);
  if (slideRunning_) RestartSlideTimerWith(seconds);
}

// 0 seconds only stops the timer.
void CImagePreviewView::RestartSlideTimerWith(int seconds) {
  StopTimer(kSlideTimer);
  if (seconds <= 0) return;
  // Seconds become milliseconds: 3 gives 3000.
  slideIntervalMs_ = static_cast<UINT>(seconds) * 1000;
  StartTimer(kSlideTimer, slideIntervalMs_);
}

// An empty path or a directory is ignored. A file already in the list just becomes current. A
// regular file with a supported extension opens a new list around it. If that open fails nothing
// changes; otherwise the current list and picture are closed before the host loads the new list.
// Any other file shows the error picture.
void CImagePreviewView::OnDropFiles(const std::wstring& path) {
  if (path.empty() || IsDirectory(path)) return;
  int index = 0;
  if (files_ && files_->IndexOf(path, &index) == 0) {
    currentIndex_ = index;
    StepIndex(0);
    return;
  }
  if (IsRegularFile(path) && FileTypes::IsSupportedExtension(path)) {
    auto list = std::make_unique<CDiscFiles>();
    if (!list->Open(path)) return;
    CloseCurrent();
    if (host_) host_->LoadFolder(std::move(list), path);
    return;
  }
  // Not a picture file: the picture shown so far goes back to the provider.
  StopAnimation();
  if (current_ && current_ != errorPicture_.get() && provider_) provider_->Unuse(current_);
  loaded_ = false;
  ShowErrorPicture();
  UpdateTitle();
}

// Reloads only when the changed item is the one shown and the host is not full screen; always
// returns 0.
int CImagePreviewView::OnItemChanged(int index) {
  if (host_ && !host_->IsFullScreen() && index == currentIndex_) StepIndex(0);
  return 0;
}

}  // namespace LM
