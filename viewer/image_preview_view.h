#pragma once
// The window in which the viewer shows the current picture: a child widget
// of the main window, registered as an HWND so that the loader thread, the
// render library's pre-scaler and the window timers reach it by message. It
// owns the folder list of the shown folder, the image provider, the render
// object of the shown picture (through the provider) and the popups over it.
// Qt's input reaches the same window procedure the messages do. UI thread
// only.
//
// The behaviour is split by theme: creation, painting, layout and dispatch
// here; zoom, scrolling and input in image_preview_view_input.cpp; pictures,
// frames and the slide show in image_preview_view_pictures.cpp.

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include <QWidget>

#include "common/lang_observer.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/win_types.h"
#include "platform/win/ui/render_types.h"
#include "viewer/internal_files.h"
#include "viewer/preview_popups.h"

namespace LM {

class CImageProvide;
class CUserConfig;
class IImageView;
class ILumoblit;
class IPreviewHost;
class IRenderFactorySource;

// Where the view gets what it does not make itself; null members take the
// process-wide render library loader, no popups and the process's settings.
struct PreviewViewServices {
  IRenderFactorySource* renderSource = nullptr;
  IPreviewPopupFactory* popups = nullptr;
  CUserConfig* config = nullptr;
};

class CImagePreviewView : public QWidget, public IInternalFilesProgress, public CLangObserver {
 public:
  enum TimerId : UINT {
    kFrameTimer = 1125,
    kZoomEndTimer = 1127,
    kZoomAnimationTimer = 1128,
    kSlideTimer = 1131,
    kTipsTimer = 1134,
    kNavigatorTimer = 1135,
  };
  enum CursorMode : int { kCursorArrow = 0, kCursorZoomIn = 1, kCursorZoomOut = 2, kCursorPan = 3 };

  static constexpr COLORREF kDefaultBackground = RGB(28, 28, 28);
  static constexpr COLORREF kLightBackground = RGB(238, 238, 238);
  static constexpr COLORREF kDefaultFullScreenColor = RGB(52, 51, 50);
  static constexpr int kFitMargin = 5;
  static constexpr UINT kZoomEndMs = 800;
  static constexpr UINT kZoomStepMs = 18;
  static constexpr UINT kTipsMs = 800;
  static constexpr int kMinSlideSeconds = 1;
  static constexpr int kMaxSlideSeconds = 20;

  using Services = PreviewViewServices;

  explicit CImagePreviewView(IPreviewHost* host, Services services = {});
  // Stops every timer and drops queued messages first, then the provider,
  // the error picture and the popups; leaves the language list.
  ~CImagePreviewView() override;
  CImagePreviewView(const CImagePreviewView&) = delete;
  CImagePreviewView& operator=(const CImagePreviewView&) = delete;

  // Makes the native window: a child of parent, registered, then WM_CREATE.
  HWND Create(QWidget* parent, const std::wstring& windowText);
  HWND GetHwnd() const { return hwnd_; }

  // The window procedure; true when the message was handled.
  bool ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool FilterKey(UINT key);
  bool CanClose() const { return true; }
  bool IsLoaded() const { return loaded_; }

  // Folder and pictures.
  bool SetFiles(std::unique_ptr<IInternalFiles> files, const std::wstring& path);
  bool CloseCurrent();
  bool StepIndex(int step);
  bool LoadCurrent(int step);
  bool Previous();
  bool Next();
  void UpdateTitle();
  std::wstring GetCurrentPath();
  void GetDisplaySize(SIZE* size);
  void SetOrigin(POINT origin);
  // The first dropped file.
  void OnDropFiles(const std::wstring& path);
  int OnItemChanged(int index);

  // Frames and slide show.
  void UpdateFrameUi();
  bool StepFrameBack();
  bool StepFrameForward();
  bool SetAnimationPlaying(bool play);
  void ToggleSlideShow(bool on);
  void OnSlideTimer();
  void RestartSlideTimer();
  void SetSlideInterval(int seconds);

  // Zoom, scrolling and input.
  void ZoomInAt(const POINT* point);
  void ZoomOutAt(const POINT* point);
  void FitToView(bool fit);
  void ActualSize();
  void CentrePicture();
  void ToggleLockZoom();
  bool Rotate(bool left);
  void OnMouseWheel(WPARAM wParam, LPARAM lParam);
  void HideArrows();
  bool IsNavigatorNeeded();

  // Layout.
  void UpdateLayout();
  void OnHostMoved();
  void SetFitOnNextLayout(bool fit) { fitOnNextLayout_ = fit; }
  // The colour behind the picture, windowed and in full screen alike (full
  // screen takes its colour from here), given to the shown picture too.
  void SetBackgroundColor(COLORREF color);

  // State the host reads.
  IImageView* CurrentImage() const { return current_; }
  IInternalFiles* FolderList() const { return files_.get(); }
  int CurrentIndex() const { return currentIndex_; }
  bool IsSlideShowRunning() const { return slideRunning_; }
  bool IsErrorShown() const { return errorShown_; }
  bool IsZoomed() const { return zoomed_; }
  bool IsLockZoom() const { return lockZoom_; }
  bool IsDragging() const { return dragging_; }
  int GetCursorMode() const { return cursorMode_; }
  POINT GetOrigin() const { return origin_; }
  COLORREF GetBackgroundColor() const { return background_; }
  bool IsTimerRunning(UINT id) const;
  // The interval the slide-show timer was last started with, in ms.
  UINT SlideIntervalMs() const { return slideIntervalMs_; }
  // The interval the frame timer was last started with, in ms.
  UINT FrameDelayMs() const { return frameDelayMs_; }
  // IntervalTime in seconds, kept inside the range a slide show can use.
  int SlideIntervalSeconds() const;

  void OnLanguageChanged() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Window procedure handlers.
  void OnCreate();
  void OnTimer(UINT_PTR id);
  void OnKeyDown(UINT key);
  void OnKeyUp(UINT key);
  void OnMouseMove(POINT point);
  void OnLButtonDown(POINT point);
  void OnLButtonUp(POINT point);
  void OnLButtonDblClk(POINT point);
  void OnRButtonUp(POINT point);
  void OnMouseLeave();
  void Paint(HDC dc);

  // Zoom internals.
  void ZoomStep(int type, POINT point, POINT originCopy);
  bool AnimationStep(POINT anchor, POINT originCopy);
  void OnZoomAnimationTimer();
  void OnNavigatorTimer();
  void ShowPercentPopup();
  void SetPanCursor(bool pan);
  void ApplyCursor();
  void KeepCentre(const RECT& previousWindow);
  RECT FitRect() const;

  // Hover zones.
  std::uint32_t HoverZones(POINT screenPoint) const;
  void ApplyHoverZones(std::uint32_t flags);

  // Pictures internals.
  void StopAnimation();
  IImageView* ErrorPicture();
  void ShowErrorPicture();
  void ShowEndOfFolderTip();
  void HideTips();
  void PlacePopups();
  void RestartSlideTimerWith(int seconds);
  void DiscardPendingKeys();

  // Timers.
  void StartTimer(UINT id, UINT elapseMs);
  // The shown frame's delay; never 0, which would spin.
  void StartFrameTimer();
  void StopTimer(UINT id);
  void StopAllTimers();
  void ResumeTimers();

  RECT ClientRect() const;
  RECT WindowRectOnScreen() const;
  bool IsNativeWindow() const;
  CUserConfig& Config() const;

  IPreviewHost* host_;
  Services services_;
  HWND hwnd_ = nullptr;

  // Window and host.
  bool firstLayout_ = true;
  bool fitOnNextLayout_ = false;
  COLORREF background_ = kDefaultBackground;
  COLORREF fullScreenColor_ = kDefaultFullScreenColor;

  // Picture and folder.
  std::unique_ptr<IInternalFiles> files_;
  int currentIndex_ = 0;
  std::unique_ptr<CImageProvide> provider_;
  IImageView* current_ = nullptr;
  std::unique_ptr<IImageView> errorPicture_;
  bool errorShown_ = false;
  bool loaded_ = false;

  // Scroll and zoom.
  POINT origin_{};
  POINT zoomAnchor_{};
  POINT lastMouse_{};
  bool dragging_ = false;
  int cursorMode_ = kCursorArrow;
  bool canZoomIn_ = true;
  bool canZoomOut_ = true;
  bool zoomDirectionIn_ = false;
  int lastZoomDirection_ = 0;
  bool zoomed_ = false;
  bool lockZoom_ = false;
  double lockedZoom_ = 1.0;
  bool mouseTracking_ = false;
  bool wheelDialogOpen_ = false;

  // Timers running, by bit of the timer's place in kTimerIds.
  std::uint32_t runningTimers_ = 0;
  UINT slideIntervalMs_ = 0;
  UINT frameDelayMs_ = 0;

  // Animation and slide show.
  bool animationPlaying_ = false;
  bool slideRunning_ = false;
  bool slideTimerRunning_ = false;
  int stepsRemaining_ = 0;
  std::mt19937 random_;

  // Keys queued while a step loaded its picture are dropped.
  bool discardingKeys_ = false;
  Qt::KeyboardModifiers keyModifiers_;

  // Popups, created at WM_CREATE.
  std::unique_ptr<IViewPopup> floatStatusBar_;
  std::unique_ptr<IViewSlideBar> slideBar_;
  std::unique_ptr<IViewAnimationBar> frameBar_;
  std::unique_ptr<IViewAnimationBar> imageBar_;
  std::unique_ptr<IViewTextPopup> percentPopup_;
  std::unique_ptr<IViewFadeButton> nextArrow_;
  std::unique_ptr<IViewFadeButton> prevArrow_;
  std::unique_ptr<IViewFadeButton> exitButton_;
  std::unique_ptr<IViewTextPopup> tipsPopup_;
  std::unique_ptr<IViewNavigator> navigator_;
};

}  // namespace LM
