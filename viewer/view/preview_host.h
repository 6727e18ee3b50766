#pragma once
// What the image view needs of the window that hosts it (the main window):
// its display mode, its bars, its title, the folder loading and the open
// dialog. The main window implements it; the view never owns it.

#include <memory>
#include <string>

#include "common/main_window_layout.h"
#include "platform/win/win_types.h"
#include "viewer/view/input_event.h"

namespace LM {

class CImagePreviewView;
class IInternalFiles;

class IPreviewHost {
 public:
  // The footer tool bar's height, below the view outside full screen.
  static constexpr int kToolBarHeight = MainWindowLayout::kToolBar;

  virtual bool IsFullScreen() const = 0;
  // Leaving full screen must work whether or not a picture is shown.
  virtual void ToggleFullScreen() = 0;
  virtual void OpenImageDialog() = 0;
  // Fills the list from the path's folder and hands list and path to
  // CImagePreviewView::SetFiles, which takes the list over.
  // False when the list could not be filled or the view did not take it.
  virtual bool LoadFolder(std::unique_ptr<IInternalFiles> files, const std::wstring& path) = 0;
  // The view let its folder list go; the host forgets its reference to it.
  virtual void OnFolderListClosed() = 0;
  // The folder read in the background is in the view's list. True when the
  // host began watching the folder only now, so what changed while it was
  // read must be read again.
  virtual bool OnFolderListed() { return false; }
  // The open-file page, with the view and the tool bar hidden.
  virtual void ShowDefaultPage() = 0;
  // The view and the tool bar in place of the open-file page.
  virtual void ShowPicturePage() = 0;
  virtual void SetTitle(const std::wstring& text) = 0;
  virtual void SetToolBarVisible(bool visible) = 0;
  virtual void SetCaptionVisible(bool visible) = 0;
  // The caption bar's client height; 0 when there is none.
  virtual int CaptionBarHeight() const = 0;
  // The host's client rectangle, in the coordinates the view is placed in.
  virtual RECT HostClientRect() const = 0;
  virtual void SetImageView(CImagePreviewView* view) = 0;
  // A key press the view does not handle itself; true when a command ran.
  virtual bool DispatchAccelerator(const CInputEvent& event) = 0;
  // The first-use question of what the wheel does, modal over the host.
  virtual void RunMouseWheelDialog() = 0;

 protected:
  ~IPreviewHost() = default;
};

}  // namespace LM
