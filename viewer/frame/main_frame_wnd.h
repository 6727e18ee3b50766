#pragma once
// The viewer's one top-level window: a borderless toolkit window from
// "LAYOUT:XML_MAINWND" with the caption bar, the default page shown while
// no picture is open, the image view (made by the layout's real window) and
// the footer tool bar. It takes every open request (the start-up file and a
// second start through WM_COPYDATA, a drop, the open dialog), makes the
// folder list it hands to the view, switches full screen, handles the
// navigation keys and hands other keys to the shortcut manager, offers the
// application and tray menus and the toolbox popup, and on close exits or
// hides to the tray. UI thread only.
//
// Created by the application shell: construct, InstallImageViewHandler,
// Create, WM_INITDIALOG, centre and show, then the start-up open request.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include "formats/i_host_extension.h"
#include "common/lang_observer.h"
#include "common/user_config.h"
#include "dui/toolbox_owner.h"
#include "platform/soui/s_host_wnd.h"
#include "viewer/view/accelerator.h"
#include "viewer/pipeline/dir_watcher.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/main_tray.h"
#include "viewer/view/preview_host.h"
#include "viewer/frame/preview_popup_factory.h"

class CReddotBarHandler;
class CWndShadow;
class QObject;
class QWidget;

namespace SOUI {
class SApplication;
class SMenu;
class SMenuEx;
}  // namespace SOUI

namespace base {
class Thread;
}

namespace LM {

class CImagePreviewView;
class CKeyReleaseGate;
class CToolboxWnd;
class CWindowFrameInput;
class IInternalFiles;

class CMainFrameWnd : public SOUI::SHostWnd,
                      public CAcceleratorTarget,
                      public CLangObserver,
                      public IPreviewHost,
                      public IToolboxOwner,
                      public Promotion::plugin::IHostExtension {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_MAINWND";
  static constexpr UINT kTrayMessage = SOUI::kTrayCallbackMessage;
  static constexpr COLORREF kViewBackground = RGB(238, 238, 238);
  // The window's smallest size: the tool bar's buttons and the caption's
  // title and buttons still fit side by side.
  static constexpr int kMinimumWidth = 480;
  static constexpr int kMinimumHeight = 320;
  // How often a window hidden to the tray checks that the tray is still there.
  static constexpr int kTrayWatchIntervalMs = 1000;
  // A window state asked of the window system is taken as reached once the
  // window has it and nothing changed for this long; past the bound the
  // window is taken as it is.
  static constexpr int kStateQuietMs = 400;
  static constexpr int kStateBoundMs = 8000;

  // Seams: what the window asks of the desktop and of the application shell.
  // The chosen file, empty when the user cancelled; the dialog opens in
  // startFolder.
  using OpenDialogRunner = std::function<std::wstring(QWidget* parent, const std::wstring& startFolder)>;
  using StartupFileSource = std::function<std::wstring()>;
  using WheelDialogRunner = std::function<int(HWND owner)>;
  // Starts a program from its argument vector without waiting: 0 or an
  // errno value (ENOENT: no such program).
  using ProcessStarter = std::function<int(const std::vector<std::wstring>& args)>;
  // Shows a menu at a screen point: the chosen id, 0 when dismissed.
  using MenuTracker = std::function<UINT(SOUI::SMenu& menu, QPoint at)>;
  // Makes the viewer the desktop's default picture program (true) or takes
  // it out of the defaults (false); must not block the UI thread.
  using DefaultViewerWriter = std::function<void(bool makeDefault)>;

  CMainFrameWnd();
  ~CMainFrameWnd() override;

  void SetOpenDialogRunner(OpenDialogRunner runner) { openDialog_ = std::move(runner); }
  void SetStartupFileSource(StartupFileSource source) { startupFile_ = std::move(source); }
  void SetWheelDialogRunner(WheelDialogRunner runner) { wheelDialog_ = std::move(runner); }
  void SetProcessStarter(ProcessStarter starter) { startProcess_ = std::move(starter); }
  void SetMenuTracker(MenuTracker tracker) { trackMenu_ = std::move(tracker); }
  void SetDefaultViewerWriter(DefaultViewerWriter writer) { writeDefaultViewer_ = std::move(writer); }
  // Replaces the system tray (before Create).
  void SetTray(std::unique_ptr<IMainTray> tray) { tray_ = std::move(tray); }
  // Exits (as Exit does) once this many open requests (WM_COPYDATA) were
  // handled; 0, the default, never. Lets tests end a whole viewer process.
  void SetExitAfterOpenRequests(int count) { exitAfterRequests_ = count; }
  int HandledOpenRequests() const { return handledRequests_; }
  // Told the count after each handled open request; lets test hooks act
  // once the window shows what a start asked for.
  using OpenRequestObserver = std::function<void(int handled)>;
  void SetOpenRequestObserver(OpenRequestObserver observer) {
    openRequestObserver_ = std::move(observer);
  }

  // What the application does at this window's creation, initialisation and
  // close (UI plug-ins hear of them); each may be empty.
  struct HostLifeHooks {
    std::function<void(Promotion::plugin::IHostExtension* host)> created;
    std::function<void()> initialised;
    std::function<void()> closing;
  };
  void SetHostLifeHooks(HostLifeHooks hooks) { hostHooks_ = std::move(hooks); }

  // The open dialog's filter: all pictures first, then one row per format.
  static std::wstring OpenDialogFilter();

  // Installs the real-window handler that makes the image view of this
  // window's layout, with the popups this side builds (the services'
  // popups are replaced). A view without a process starter of its own
  // starts programs through this window's.
  void InstallImageViewHandler(SOUI::SApplication& app, PreviewViewServices services = {});

  // Open requests.
  void SetPendingPath(const std::wstring& path) { pendingPath_ = path; }
  const std::wstring& PendingPath() const { return pendingPath_; }
  // Opens the pending path; true when its folder was loaded. A refusal is
  // told in a tip naming the file and the reason. A file given at start or
  // by a second start must be of a type the start-up list holds.
  bool OpenPath(bool givenAtStart = false);
  // The first of the files dropped on the window (not on the image view);
  // false when it was refused or could not be opened.
  bool OnDropFiles(const std::wstring& firstPath);
  IInternalFiles* CurrentList() const { return currentList_; }
  CImagePreviewView* ImageView() const { return view_; }
  bool IsInitialised() const { return initialised_; }
  const CDirWatcher& FolderWatcher() const { return watcher_; }

  // IPreviewHost.
  bool IsFullScreen() const override { return fullScreen_; }
  void ToggleFullScreen() override;
  void OpenImageDialog() override;
  // Fills the list from the path's folder and hands both to the view; true
  // when the view took them.
  bool LoadFolder(std::unique_ptr<IInternalFiles> files, const std::wstring& path) override;
  void OnFolderListClosed() override { currentList_ = nullptr; }
  bool OnFolderListed() override;
  void ShowDefaultPage() override;
  void ShowPicturePage() override;
  void SetTitle(const std::wstring& text) override;
  void SetToolBarVisible(bool visible) override;
  void SetCaptionVisible(bool visible) override;
  int CaptionBarHeight() const override;
  RECT HostClientRect() const override;
  void SetImageView(CImagePreviewView* view) override;
  bool DispatchAccelerator(const CInputEvent& event) override;
  void RunMouseWheelDialog() override;

  // CAcceleratorTarget: runs the commands 1, 2, 3, 4, 5, 7 and 8 and says
  // so, so that no other target runs them again.
  bool OnAccelerator(std::int32_t command) override;
  // CLangObserver: the control texts and the logo again.
  void OnLanguageChanged() override;

  // IHostExtension: what UI plug-ins learn of this window.
  HWND GetHostWnd() override { return m_hWnd; }
  RECT GetHostRect() override;
  SOUI::SWindow* GetHostRoot() override { return GetRoot(); }

  // Menus of the caption's menu button and of the tray icon. The item ids
  // are those of the layouts "LAYOUT:XML_MENU_APP" and "LAYOUT:XML_MENU_TRAY".
  void ShowAppMenu();
  void ShowTrayMenu();
  // Runs the item as if it were chosen; false for an id the menu has not.
  bool OnAppMenuCommand(int id);
  bool OnTrayMenuCommand(int id);
  // 51 Chinese, 52 English: saved at once, then every window is told.
  void SwitchLanguage(int id);
  // A tip saying why the settings just saved did not reach the ini.
  void TellSettingsNotSaved(SettingsSaveFailure failure);
  // Turns the default-viewer tick round as it is shown (the desktop's
  // state), saves IsDefaultOpenSoft at once and makes the desktop follow.
  void ToggleDefaultViewer();
  void UpdateMenuTexts();
  void UpdateLanguageChecks();
  // The tick shows whether the desktop opens pictures with the viewer
  // (asked again unless a change is still on its way there).
  void UpdateDefaultViewerCheck();
  // Loaded at initialisation; null before.
  SOUI::SMenu* AppMenu() const;
  SOUI::SMenu* TrayMenu() const { return trayMenu_.get(); }

  // The toolbox popup beside the footer's toolbox button: made hidden at
  // initialisation, shown while the pointer rests on the button.
  CToolboxWnd* ToolboxPopup() const { return toolbox_.get(); }
  bool IsToolboxShownByHover() const { return toolboxShown_; }
  // Where the popup goes for a button's screen rectangle: left of the
  // button by its width and 10 more, its bottom 18 below the button's top;
  // then moved inside the screen.
  static QPoint ToolboxPopupPosition(const QRect& button, const QSize& popup, const QRect& screen);
  // The toolbox button's badge goes off.
  void ClearToolboxRedDot() override;
  // The red-dot badge handler, made with the window and bound to nothing.
  CReddotBarHandler* RedDotHandler() const { return redDotHandler_.get(); }

  // Close by the close button or WM_CLOSE: exit, or hide to the tray when
  // IsCloseAppSoftStatus is off and a tray host is there now (else exit).
  // While hidden, the window comes back when the tray goes away.
  void OnClose() override;
  // Saves the rectangle, closes the folder and destroys the window.
  void Exit();

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                            LRESULT& result, DWORD msgMapId = 0) override;
  BOOL _HandleEvent(SOUI::EventArgs* event) override;
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;
  void OnSize(UINT type, QSize size) override;
  void BeforeDestroy() override;
  // The image view's own commands (save as, print, capture, information,
  // delete, copy): they come with the view's command set.
  virtual void RunViewCommand(std::int32_t command);

 private:
  // Tells why the pending path was not opened (`key` of the language
  // files), over whichever page is shown.
  void TellOpenRefused(const wchar_t* key);
  class InputFilter;
  friend class InputFilter;

  void OnCreate();
  void OnMove();
  LRESULT OnCopyData(LPARAM lParam);
  void OnSysCommand(WPARAM command);
  void OnKeyDown(UINT key, Qt::KeyboardModifiers modifiers);
  void OnKeyUp(UINT key);
  void OnTrayMessage(LPARAM mouseMessage);
  void LoadMenus();
  void UpdateWebPageItems();
  UINT TrackMenu(SOUI::SMenu& menu);
  // A program of the program folder, started without waiting; a missing
  // one is logged.
  void StartProgram(const wchar_t* name, const std::vector<std::string>& environment = {});
  void StartSettingsProgram();
  void OpenWebPageItem(const std::wstring& url);
  void CreateToolboxPopup();
  void OnToolboxHover();
  void OnToolboxLeave();
  void RestoreRectangle();
  void ApplyTexts();
  void ApplyLogoSkin();
  void SetOpenFilePageShown(bool shown);
  void HideView();
  void ZoomStep(bool in);
  void StartWatching();
  void DiscardQueuedKeys();
  void RestoreAndRaise();
  void ShowFromTray();
  bool IsCaptionControl(QWidget* widget) const;
  void WatchTrayWhileHidden();
  // SC_MAXIMIZE and SC_RESTORE, also where no window manager maximises.
  void Maximise();
  void Restore();
  // A window state was asked for (full screen, maximised, normal): the
  // window system answers in its own time, maybe in several steps, so the
  // layouts follow the sizes it gives until the window has the state and
  // the rectangle asked for; with `fit`, each of them fits the picture
  // anew (unless the user zoomed meanwhile).
  void AwaitWindowState(bool fit);
  // The wait for the state full screen or its end asks, with a fit.
  void AwaitStateOfToggle();
  void FollowWindowState();
  void OnWindowStateQuiet();
  bool HasRequestedState() const;
  // The rectangle a restore comes back to.
  QRect NormalGeometry() const;
  void NoteNormalGeometry();
  bool IsMaximised() const;
  void ShowMaximisedButtons(bool maximised);
  SOUI::SWindow* Find(const wchar_t* name) const;
  void SetShown(const wchar_t* name, bool shown);

  std::unique_ptr<CWndShadow> shadow_;
  std::unique_ptr<CPreviewPopupFactory> popups_;
  std::unique_ptr<IMainTray> tray_;
  // Runs while the window is hidden to the tray.
  std::unique_ptr<QTimer> trayWatch_;
  std::unique_ptr<InputFilter> inputFilter_;
  std::unique_ptr<CKeyReleaseGate> keyGate_;
  std::unique_ptr<CWindowFrameInput> frameInput_;
  OpenDialogRunner openDialog_;
  StartupFileSource startupFile_;
  WheelDialogRunner wheelDialog_;
  OpenRequestObserver openRequestObserver_;
  ProcessStarter startProcess_;
  MenuTracker trackMenu_;
  DefaultViewerWriter writeDefaultViewer_;
  std::unique_ptr<SOUI::SMenuEx> appMenu_;
  std::unique_ptr<SOUI::SMenu> trayMenu_;
  std::unique_ptr<CToolboxWnd> toolbox_;
  bool toolboxShown_ = false;
  std::unique_ptr<CReddotBarHandler> redDotHandler_;
  // The desktop's default-program writes, one after the other.
  std::unique_ptr<base::Thread> defaultViewerThread_;
  // Changes posted to that thread and not yet done; shared with its tasks.
  std::shared_ptr<std::atomic<int>> defaultViewerWrites_ = std::make_shared<std::atomic<int>>(0);
  bool defaultViewerShown_ = false;
  bool defaultViewerKnown_ = false;
  HostLifeHooks hostHooks_;

  bool fullScreen_ = false;
  // Observed, not owned, once the view took it.
  IInternalFiles* currentList_ = nullptr;
  std::wstring pendingPath_;
  int handledRequests_ = 0;
  int exitAfterRequests_ = 0;
  // The window before full screen.
  QRect savedGeometry_;
  // The rectangle before a maximise that this window made itself (no
  // window manager); empty otherwise.
  std::optional<QRect> unmanagedNormal_;
  bool savedMaximised_ = false;
  // While a requested window state is on its way (AwaitWindowState).
  bool awaitingState_ = false;
  bool fitWhileAwaiting_ = false;
  // The window is taken as settled once it is in the state asked for and
  // no size or move came for a while; it is given up after a bound.
  QTimer stateQuiet_;
  QElapsedTimer stateAsked_;
  // The state asked for: full screen is fullScreen_; otherwise maximised
  // or at the normal rectangle.
  bool maximisedAsked_ = false;
  QRect normalAsked_;
  // The window's last rectangle in the normal state.
  QRect lastNormal_;
  // In full screen the window follows the keep-on-top setting as the
  // settings program stores it; leaving gives it the setting's state.
  QTimer topMostWatch_;
  bool topMostShown_ = false;
  void ApplyTopMost(bool force);
  CDirWatcher watcher_;
  // While a modal dialog blocks this window the folder's changes wait: the
  // watcher holds its reports, and one already on its way is kept here
  // (whether the folder was gone) until the window is enabled again.
  bool blockedByModal_ = false;
  std::optional<bool> folderChangeHeld_;
  void OnEnable(bool enabled);
  // The folder being read in the background is watched once its list is in.
  bool watchAfterListing_ = false;
  bool initialised_ = false;
  // Enter acts on its release, and only after its press reached this window.
  bool returnPressed_ = false;
  bool registered_ = false;
  CImagePreviewView* view_ = nullptr;
  std::wstring patterns_;
};

}  // namespace LM
