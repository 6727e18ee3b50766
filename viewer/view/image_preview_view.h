#pragma once
// The window in which the viewer shows the current picture: a child widget
// of the main window, registered as an HWND so that the loader thread, the
// render library's pre-scaler and the window timers reach it by message. It
// owns the folder list of the shown folder, the image provider, the render
// object of the shown picture (through the provider) and the popups over it.
// Qt's input reaches the same window procedure the messages do. UI thread
// only.
//
// The view holds the picture, its place and the window; what it does with
// them is kept by small parts it owns: the timers, the popups, the zoom
// state, the frames, the slide show and the pointer and keys. Where the
// view is with its picture is one load state, with the reason of a failure.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "common/lang_observer.h"
#include "common/main_window_layout.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/win_types.h"
#include "platform/win/ui/render_types.h"
#include "render/shared/image_failure.h"
#include "viewer/view/accelerator.h"
#include "viewer/view/off_window_work.h"
#include "viewer/pipeline/internal_files.h"
#include "viewer/pipeline/renamed_file.h"
#include "viewer/view/preview_animation.h"
#include "viewer/view/preview_input.h"
#include "viewer/view/preview_load_state.h"
#include "viewer/view/preview_popup_set.h"
#include "viewer/view/preview_popups.h"
#include "viewer/view/preview_slide_show.h"
#include "viewer/view/preview_timers.h"
#include "viewer/view/preview_zoom.h"

namespace LM::win::shell {
struct LaunchResult;
}

namespace LM {

class CCropSelection;
class CImageProvide;
class CPreviewContextMenu;
class CPreviewConverter;
class CUserConfig;
class IImageView;
class ILumoblit;
class ImageFileInfo;
class IPreviewHost;
class IRenderFactorySource;
struct SaveAsHold;

// Where the view gets what it does not make itself; null members take the
// process-wide render library loader, no popups and the process's settings.
struct PreviewViewServices {
  IRenderFactorySource* renderSource = nullptr;
  IPreviewPopupFactory* popups = nullptr;
  CUserConfig* config = nullptr;
  // How long a step waits for its picture before saying it is still
  // loading; 0 keeps the provider's own bound.
  std::uint32_t loadWaitMs = 0;

  // What a save dialog is asked: filter pairs of display text and patterns,
  // the first preselected.
  struct SaveDialogRequest {
    HWND owner = nullptr;
    std::wstring title;
    std::wstring folder;
    std::wstring fileName;
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    std::wstring defaultExtension;
  };
  // What a save dialog answered: the chosen path, empty when the user
  // cancelled, and whether the user was asked about a file at that name and
  // agreed to replace it. Only that answer lets a save replace a file: a
  // name that was free when the dialog closed is only ever created.
  struct SaveDialogAnswer {
    std::wstring path;
    bool replaceAgreed = false;
  };
  // Empty takes QFileDialog.
  std::function<SaveDialogAnswer(const SaveDialogRequest&)> saveDialog;
  // Starts a program from an argument vector and does not wait for it: 0 or
  // an errno value; empty takes the process launcher.
  std::function<int(const std::vector<std::wstring>& args)> startProcess;
  // The same with "NAME=value" entries for the child's environment; the
  // settings program is told the window it is to stand above this way.
  // Empty takes startProcess without them.
  std::function<int(const std::vector<std::wstring>& args, const std::vector<std::string>& environment)>
      startProcessWith;
  // Where the suite's other programs are, ending with "/"; empty takes the
  // program folder.
  std::wstring programFolder;
  // Asked before a delete when the settings want it: true lets the picture
  // go to the trash; empty takes a Yes/No box over the main window.
  std::function<bool(const std::wstring& path)> deleteQuestion;
};

class CImagePreviewView : public QWidget,
                          public IInternalFilesProgress,
                          public CLangObserver,
                          public CAcceleratorTarget {
 public:
  enum TimerId : UINT {
    kFrameTimer = 1125,
    kZoomEndTimer = 1127,
    kZoomAnimationTimer = 1128,
    kSlideTimer = 1131,
    kTipsTimer = 1134,
    kNavigatorTimer = 1135,
  };
  enum CursorMode : int {
    kCursorArrow = CPreviewInput::kCursorArrow,
    kCursorZoomIn = CPreviewInput::kCursorZoomIn,
    kCursorZoomOut = CPreviewInput::kCursorZoomOut,
    kCursorPan = CPreviewInput::kCursorPan,
  };

  static constexpr COLORREF kDefaultBackground = RGB(28, 28, 28);
  static constexpr COLORREF kLightBackground = RGB(238, 238, 238);
  static constexpr COLORREF kDefaultFullScreenColor = RGB(52, 51, 50);
  static constexpr int kFitMargin = MainWindowLayout::kFitMargin;
  static constexpr UINT kZoomEndMs = 800;
  static constexpr UINT kZoomStepMs = 18;
  static constexpr UINT kTipsMs = 800;
  // A failed rotation's reason stays long enough to be read.
  static constexpr UINT kFailureTipsMs = 4000;
  static constexpr int kMinSlideSeconds = 1;
  // The resource module's pan cursors.
  static constexpr int kGrabCursorId = 101;
  static constexpr int kHandCursorId = 102;
  // The setting is a byte. The bar keeps to 1 to 20 and the settings
  // program stores the nearer end of that range; a value above it written
  // into the ini by hand is played as written.
  static constexpr int kMaxSlideSeconds = 255;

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

  // The window procedure. Returns true only when the message is fully
  // handled and the default handling must not run (the background erase);
  // every other message, acted on or not, returns false so that the default
  // handling still follows. result is 0 for each of them.
  bool ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool FilterKey(UINT key);
  bool CanClose() const { return true; }
  bool IsLoaded() const { return loadState_ == PreviewLoadState::kLoaded; }
  // The picture asked for is still decoding: nothing is shown meanwhile.
  bool IsPictureLoading() const { return loadState_ == PreviewLoadState::kLoading; }
  PreviewLoadState LoadState() const { return loadState_; }
  // Why the picture is not shown (kStillLoading while it decodes), or why the
  // last rotation was not written; kNone otherwise.
  ImageFailure LastFailure() const { return failure_; }

  // Folder and pictures.
  bool SetFiles(std::unique_ptr<IInternalFiles> files, const std::wstring& path);
  // Takes the folder list read in the background: the picture shown keeps
  // its place under its new index. False when nothing was ready.
  bool TakeListing();
  // The folder watcher's notice: the folder is read again off the UI thread,
  // and TakeRescan follows it. Nothing is read for a folder that went away:
  // the list keeps its names.
  void OnFolderChanged(bool folderGone);
  // Adopts a rescan read in the background: the picture shown keeps its
  // place under its new index, also when its file went away (then until the
  // user steps off it, and the step goes on from its place). False when
  // nothing changed.
  bool TakeRescan();
  bool CloseCurrent();
  bool StepIndex(int step);
  bool LoadCurrent(int step);
  bool Previous();
  bool Next();
  void UpdateTitle();
  std::wstring GetCurrentPath();
  // The list's current name, whether its picture is shown or still decoding.
  std::wstring GetListedPath();
  void GetDisplaySize(SIZE* size);
  void SetOrigin(POINT origin);
  // The first dropped file: a jump within the shown folder, or its own
  // folder opened; false when it was refused (the tip says why) or could
  // not be opened.
  bool OnDropFiles(const std::wstring& path);
  int OnItemChanged(int index);

  // Frames and slide show.
  void UpdateFrameUi();
  bool StepFrameBack();
  bool StepFrameForward();
  bool SetAnimationPlaying(bool play);
  void ToggleSlideShow(bool on);
  void OnSlideTimer();
  void RestartSlideTimer();
  // The slide-show bar's play and pause: only the timer stops, the show
  // stays on.
  void SetSlidePlaying(bool play);
  bool IsSlidePlaying() const { return slideShow_.IsRunning() && slideShow_.IsTimerWanted(); }
  void SetSlideInterval(int seconds);

  // Zoom, scrolling and input.
  void ZoomInAt(const POINT* point);
  void ZoomOutAt(const POINT* point);
  void FitToView(bool fit);
  // The user's fit (tool bar, menu): a picture still loading is told so,
  // as a zoom step is, rather than nothing happening.
  void FitCommand();
  void ActualSize();
  void CentrePicture();
  void ToggleLockZoom();
  // False when nothing was turned: without a picture, on the error picture
  // (the tip says so), and while the picture is still decoding (it takes
  // the turn on arrival).
  bool Rotate(bool left);
  void OnMouseWheel(WPARAM wParam, LPARAM lParam);
  void HideArrows();
  // The bars and popups that belong to a shown picture go (the page without
  // a picture has none of them).
  void HidePictureBars();
  bool IsNavigatorNeeded();
  // The shown picture is larger than the space a fit gives it.
  bool OverflowsView();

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
  // The folder list keeps the shown picture's index; 0 without a list.
  int CurrentIndex() const { return files_ ? files_->GetCurrentIndex() : 0; }
  bool IsSlideShowRunning() const { return slideShow_.IsRunning(); }
  bool IsErrorShown() const { return loadState_ == PreviewLoadState::kLoadingFailed; }
  bool IsZoomed() const { return zoom_.IsZoomed(); }
  bool IsLockZoom() const { return zoom_.IsLocked(); }
  bool IsDragging() const { return input_.IsDragging(); }
  int GetCursorMode() const { return input_.CursorMode(); }
  POINT GetOrigin() const { return origin_; }

  // The view lays the picture out and draws it in device pixels, as a window
  // aware of display scaling does: 100 % is one picture pixel per screen
  // pixel and a fitted picture uses the whole view at any scaling. Its
  // client rectangle, origin, display size and the points its messages
  // carry are device pixels; Qt's events, the popups and the screen speak
  // logical pixels and are converted at the edge.
  RECT ClientRect() const;
  qreal PixelRatio() const;
  POINT ToViewPixels(const QPointF& logical) const;
  QPoint ToLogical(POINT point) const;

  COLORREF GetBackgroundColor() const { return background_; }
  bool IsTimerRunning(UINT id) const { return timers_.IsRunning(id); }
  // The interval the slide-show timer was last started with, in ms.
  UINT SlideIntervalMs() const { return timers_.LastInterval(kSlideTimer); }
  // The shown frame's delay, in ms, which the frame timer keeps to.
  UINT FrameDelayMs() const { return animation_.FrameDelayMs(); }
  // IntervalTime in seconds; a stored 0 is raised to 1.
  int SlideIntervalSeconds() const;

  // Commands: the context menu, the keys and the main window's menus.
  void PrepareContextMenu();
  void SetMenuTexts();
  // The mouse-wheel mode it checked.
  int UpdateMenuStates();
  // x, y: the client point of the right button's release.
  void ShowContextMenu(int x, int y);
  void OnRightMenuCommand(int id);
  // extension: the shown picture's, dot included.
  void UpdateOpenWith(const std::wstring& extension);
  // Starts the write of the chosen file off the window's thread and comes
  // back at once; a tip says when the file is written, a message box why it
  // was not. False when nothing was started.
  bool SaveAs();
  // Whether a save as or a crop's write is still under way.
  bool IsSaving() const { return saveWork_.Busy(); }
  // Waits for the save under way and tells its end now (tests, and the
  // end of the program); false when none ran.
  bool WaitForSave() { return saveWork_.Finish(); }
  // Whether the last save as (or crop write) wrote its file.
  bool LastSaveWritten() const { return lastSaveWritten_; }
  COffWindowWork& SaveWork() { return saveWork_; }
  bool SaveCurrentFrame();
  bool Print(HWND owner);
  bool CopyToClipboard();
  bool DeleteCurrent();
  void ShowImageInfo();
  void SetWallpaper(int id);
  void SetWheelMode(int mode);
  // Crop mode over the fitted picture; the view's mouse and paint go
  // through the selection until it ends.
  void StartCrop();
  // Ends crop mode: true when it was on.
  bool CancelCrop();
  // The crop bar's "save as", run after the press that asked for it; crop
  // mode ends when a file was written.
  void SaveCrop();
  bool IsCropActive() const;
  CCropSelection* CropSelection() const { return crop_.get(); }
  void StartScreenCapture();
  // Has the wheel mode stored (by a running settings program, else in the
  // ini) and shows a tip when the ini could not take it.
  void TellIfSettingsNotSaved();
  void OpenSettingsProgram();
  // Tells the user why something asked of the window was refused (a file
  // given to open, say), as long as a command's failure tip; shown whether
  // or not a picture is.
  void ShowRefusalTip(const std::wstring& text) { ShowCommandTipText(text); }
  // A drag whose source would only move the file was refused: a tip says
  // why, as the forbidden pointer alone does not.
  void TellMoveOnlyDropRefused();
  // The context menu, for the main window's hooks and tests; null before
  // the window exists.
  CPreviewContextMenu* ContextMenu() const { return menu_.get(); }

  // Every shortcut of the table reaches the main window, which runs the
  // view's commands itself (RunViewCommand): the view takes none, so that a
  // key acts once however many targets are registered. Always false.
  bool OnAccelerator(std::int32_t command) override;

  void OnLanguageChanged() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void MakeRenderDevice();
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
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The selection reads the view's picture, places its bar on the screen
  // and runs the view's save dialog and tips.
  friend class CCropSelection;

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
  void ZoomAt(ZoomDirection direction, const POINT* point);
  void ZoomStep(ZoomDirection direction, POINT point, POINT originCopy);
  bool AnimationStep(POINT anchor, POINT originCopy);
  void OnZoomAnimationTimer();
  void OnNavigatorTimer();
  void FollowZoomWithNavigator();
  void RefreshShownNavigator();
  void HideNavigatorOnceFitting();
  void ShowPercentPopup();
  void SetPanCursor(bool pan);
  void KeepCentre(const RECT& previousWindow);
  RECT FitRect() const;

  // Pictures internals.
  void ShowLoadedPicture(bool wasLoaded);
  void OnRequestDone(int key);
  IImageView* ErrorPicture();
  void ShowErrorPicture(ImageFailure failure);
  void ShowFailureTip(ImageFailure failure, UINT hideAfterMs);
  void ShowEndOfFolderTip();
  // After a paint: a picture that stays reduced (its full decode failed,
  // memory being short) says so, once.
  void TellReducedAfterPaint();
  // After a frame change: a frame the file cannot give pauses the
  // animation on the frame before, and a tip says why, once a picture.
  void TellFrameFailure();
  void HideTips();
  void PlacePopups();
  void RestartSlideTimerWith(int seconds);
  void StopSlideTimer();
  // The slide that waited for its picture gets its interval from now on.
  void StartSlideTimerOnArrival();
  // The slide-show timer runs, or starts once the slide's picture is there.
  bool SlideTimerArmed() const { return IsTimerRunning(kSlideTimer) || slideAwaitsPicture_; }
  // After a slide: a running timer takes the interval stored meanwhile.
  void FollowStoredSlideInterval();
  void ResumeTimers();
  // Gives the shown picture back to the provider unless it is the error
  // picture, its pending turn committed first; the view shows nothing
  // afterwards.
  void LetGoOfPicture();
  // Writes the shown picture's pending turn into its file (every way off a
  // picture goes through here); with `wait` only once the write has ended.
  void CommitPendingTurn(bool wait);
  // The view leaves the shown picture: a save-as dialog open for it keeps
  // a copy of it as shown.
  void KeepPictureForSave();
  // A step off a shown picture whose file went away drops its name; the
  // step's target, at `path`, keeps its place.
  void LeaveGoneShown(const std::wstring& path);
  // Where the shown picture's file went when another program renamed it
  // within the folder (names the rescan brought, not in `before`); empty
  // when it did not go to a listed name.
  std::wstring FindShownRenamed(const std::wstring& shown, const std::vector<std::wstring>& before);
  // The shown picture is the file at `renamed` now: its information, turns
  // and the cached picture follow.
  void FollowShownRename(const std::wstring& shown, const std::wstring& renamed);

  // Commands' internals.
  std::wstring ProgramFolder() const;
  int StartProgram(const std::vector<std::wstring>& args);
  PreviewViewServices::SaveDialogAnswer RunSaveDialog(
      const PreviewViewServices::SaveDialogRequest& request);
  void ShowCommandTip(const std::wstring& key);
  // True, with the tip of tipKey, when the error picture is shown: a command
  // that takes the shown picture then has none.
  bool RefusedOnErrorPicture(const wchar_t* tipKey, const char* command);
  // A command that needs the pixels of a picture still decoding: the tip
  // says it is still loading. True when it was refused.
  bool RefusedWhileLoading(const char* command);
  // The one gate before each command on the shown picture's pixels: the
  // error picture (tip of noPictureKey), a picture still loading (the
  // loading tip) and no picture at all each refuse it. True when the
  // command may go on.
  bool PictureReadyFor(const char* command, const wchar_t* noPictureKey);
  // Ends a save as once its write has ended (on the window's thread).
  struct SaveAsOutcome;
  void FinishSaveAs(const std::shared_ptr<SaveAsOutcome>& outcome);
  // A tip of a composed text, shown as long as a command's failure tip.
  void ShowCommandTipText(const std::wstring& text);
  // Tells the user of files a save put back that an interrupted save had
  // hidden in the folder; nothing when there were none.
  void TellBroughtBack(const std::vector<std::wstring>& broughtBack);
  bool AskToDelete(const std::wstring& path);
  // Why the trash kept the picture, told to the user.
  void ShowDeleteRefused(const std::wstring& path, int answer);
  // Who hears what became of a committed turn: a failure is told in a tip
  // naming the file, since the picture shown by then may be another.
  RotationCommitReport CommitReporter();
  void ShowCommitResult(const RotationCommitResult& result);
  void ShowInFileManager();
  void RunOpenWith(int id);
  // Why the chosen program did not start, told to the user by its name.
  void ShowLaunchRefused(const std::wstring& program, const win::shell::LaunchResult& launch);

  RECT WindowRectOnScreen() const;
  bool IsNativeWindow() const;
  CUserConfig& Config() const;

  IPreviewHost* host_;
  Services services_;
  // Enter acts on its release, and only after its press reached the view.
  bool returnPressed_ = false;
  HWND hwnd_ = nullptr;

  // Window and host.
  bool firstLayout_ = true;
  bool deviceAfterFirstPaint_ = false;
  bool firstLookPending_ = true;
  bool fitOnNextLayout_ = false;
  COLORREF background_ = kDefaultBackground;
  COLORREF fullScreenColor_ = kDefaultFullScreenColor;

  // Picture and folder.
  std::unique_ptr<IInternalFiles> files_;
  std::unique_ptr<CImageProvide> provider_;
  IImageView* current_ = nullptr;
  std::unique_ptr<IImageView> errorPicture_;
  PreviewLoadState loadState_ = PreviewLoadState::kNone;
  ImageFailure failure_ = ImageFailure::kNone;
  // The picture a late result belongs to: shown only while it is still the
  // one asked for.
  std::wstring latePath_;
  int lateIndex_ = -1;
  int lateDirection_ = 0;
  // The shown picture whose file went away on disk: listed until the user
  // steps off it.
  std::wstring goneShown_;
  // The file of the picture asked for last, known by what a rename keeps.
  std::wstring shownFilePath_;
  FileKey shownFile_;
  // The shown picture's file as last read from it, for the title and the
  // information dialog once another program has removed the file: empty
  // (nothing told) where it was gone before it was ever read.
  struct FileFactsText {
    std::wstring name, size, created, modified;
  };
  const FileFactsText& KeptFileFacts(const ImageFileInfo& info);
  const IImageView* factsOf_ = nullptr;
  std::wstring factsPath_;
  FileFactsText facts_;
  // Quarter turns (right positive) asked while the picture was still
  // decoding; taken when it arrives, dropped when another is asked for.
  int turnsWhenLoaded_ = 0;
  void TakeTurnsAskedWhileLoading();
  // A folder notice came while the folder was still being listed.
  bool rescanAfterListing_ = false;
  // Steps asked for while the folder was still being listed: its
  // neighbours are known only once the list is in.
  int stepsAfterListing_ = 0;

  // Where the picture's top-left corner sits in the view.
  POINT origin_{};

  CPreviewTimers timers_{kFrameTimer, kZoomEndTimer, kZoomAnimationTimer,
                         kSlideTimer, kTipsTimer,    kNavigatorTimer};
  CPreviewPopupSet popups_;
  CPreviewZoom zoom_;
  CPreviewAnimation animation_{timers_, popups_, kFrameTimer};
  CPreviewSlideShow slideShow_;
  // The slide-show timer waits for the picture still decoding.
  bool slideAwaitsPicture_ = false;
  CPreviewInput input_{*this};

  // Commands.
  std::unique_ptr<CPreviewContextMenu> menu_;
  std::unique_ptr<CPreviewConverter> converter_;
  // The write of a save as or a crop, off the window's thread.
  COffWindowWork saveWork_;
  bool lastSaveWritten_ = false;
  std::unique_ptr<CCropSelection> crop_;
  // While a save-as dialog is open: the picture it was opened for.
  SaveAsHold* saveHold_ = nullptr;
};

}  // namespace LM
