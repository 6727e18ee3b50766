#include "viewer/frame/main_frame_wnd.h"

#include <filesystem>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include "formats/file_types.h"
#include "formats/open_file_copy_data.h"
#include "common/directory_ops.h"
#include "common/file_system_ops.h"
#include "common/lang_manager.h"
#include "common/lang_observer_list.h"
#include "common/native_path.h"
#include "common/process_launch.h"
#include "common/user_config.h"
#include "dui/reddot_bar_handler.h"
#include "dui/toolbox_wnd.h"
#include "platform/base/logging.h"
#include "platform/base/thread.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_button.h"
#include "platform/soui/modal_unwind.h"
#include "platform/soui/s_menu_ex.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/win/os/channel_message.h"
#include "platform/win/ui/file_types_by_name.h"
#include "platform/win/ui/first_look_dismiss.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_manager_support.h"
#include "platform/win/ui/window_messages.h"
#include "render/views/image_view.h"
#include "shadow/wnd_shadow.h"
#include "viewer/frame/accelerator_manager.h"
#include "viewer/frame/accelerator_table.h"
#include "viewer/frame/client_pos.h"
#include "viewer/pipeline/dialog_start_folder.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/frame/float_status_wnd.h"
#include "viewer/view/image_preview_host_handler.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/key_release_gate.h"
#include "viewer/frame/mouse_wheel_set_wnd.h"
#include "viewer/view/drop_action.h"
#include "viewer/view/file_type_list.h"
#include "viewer/view/open_refusal.h"
#include "viewer/frame/window_frame_input.h"

namespace LM {
namespace {

constexpr WPARAM kScMinimize = 0xF020;
constexpr WPARAM kScMaximize = 0xF030;

constexpr const wchar_t* kAppTitleKey = L"IDS_MAINAPP_APPTITLE";

// Caption buttons and their tips; the tool bar's are the floating bar's own.
constexpr CFloatStatusWnd::Button kCaptionTips[] = {
    {L"btn_close", L"IDS_MAINAPP_CLOSE"},
    {L"btn_full_screen", L"IDS_MAINAPP_RIGHTMENU_FULLSCREEN"},
};

// The picture area's place while the tool bar shows below it.
std::wstring AreaAboveToolBar() {
  return L"0,0,-0,-" + std::to_wstring(CMainFrameWnd::kToolBarHeight);
}

std::wstring ChooseWithFileDialog(QWidget* parent, const std::wstring& startFolder) {
  const QString filter = QString::fromStdWString(CMainFrameWnd::OpenDialogFilter());
  QFileDialog dialog(parent, QString(), QString::fromStdWString(startFolder), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // A folder of photos is listed without a file of it read on this thread.
  dialog.setIconProvider(&win::SharedFileTypesByName());
  KeepTypeListNarrow(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdWString();
}

}  // namespace

std::wstring CMainFrameWnd::OpenDialogFilter() {
  // First every pattern the folder listing takes, so whatever is chosen
  // there is also listed and stepped through; then one row per format.
  std::wstring all;
  for (const std::wstring& pattern : FileTypes::PatternItems(*FileTypes::NewOpenList())) {
    if (!all.empty()) all += L' ';
    all += pattern;
  }
  std::wstring label = GetLangText(L"IDS_MAINAPP_OPEN_ALLPICTURES");
  if (label.empty()) label = L"All picture formats";
  std::wstring filter = label + L"(" + all + L")";
  const std::wstring grouped = FileTypes::BuildDialogFilter(*FileTypes::FillGroupedOpenList());
  if (!grouped.empty()) filter += L";;" + grouped;
  return filter;
}

// Keys and drops that reach the window itself rather than the image view.
class CMainFrameWnd::InputFilter : public QObject {
 public:
  explicit InputFilter(CMainFrameWnd* owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        owner_->OnKeyDown(VirtualKeyFromEvent(*key), key->modifiers());
        return true;
      }
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) owner_->OnKeyUp(VirtualKeyFromEvent(*key));
        return true;
      }
      case QEvent::Show:
      case QEvent::WinIdChange:
        // The window system's window exists from the first show on.
        if (owner_->keyGate_) owner_->keyGate_->Watch(owner_->GetHostWidget());
        return false;
      case QEvent::DragEnter: {
        // Also a drag the picture refused, passed on to the window.
        auto* drag = static_cast<QDropEvent*>(event);
        if (!AcceptFilesAsCopy(*drag) && OffersOnlyMove(*drag) && owner_->view_)
          owner_->view_->TellMoveOnlyDropRefused();
        return true;
      }
      case QEvent::DragMove:
        AcceptFilesAsCopy(*static_cast<QDropEvent*>(event));
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        if (urls.isEmpty() || !urls.first().isLocalFile()) drop->ignore();
        // The source learns that a refused file was not taken.
        else if (AcceptFilesAsCopy(*drop) &&
                 !owner_->OnDropFiles(FromNativePath(urls.first().toLocalFile().toStdString())))
          drop->ignore();
        return true;
      }
      default: return false;
    }
  }

 private:
  CMainFrameWnd* owner_;
};

CMainFrameWnd::CMainFrameWnd()
    : SOUI::SHostWnd(kLayout),
      shadow_(std::make_unique<CWndShadow>()),
      popups_(std::make_unique<CPreviewPopupFactory>(this)),
      openDialog_(ChooseWithFileDialog),
      wheelDialog_(RunFirstUseMouseWheelDialog),
      redDotHandler_(std::make_unique<CReddotBarHandler>(this)) {}

CMainFrameWnd::~CMainFrameWnd() {
  // Nothing may call into a window that is going.
  CAcceleratorManager::UnregisterAll(this);
  if (view_) CAcceleratorManager::UnregisterAll(view_);
  GetLangObserverList()->Remove(this);
  watcher_.Stop();
  trayWatch_.reset();
  if (tray_) tray_->Hide();
  if (QWidget* widget = GetHostWidget(); widget && inputFilter_)
    widget->removeEventFilter(inputFilter_.get());
}

void CMainFrameWnd::InstallImageViewHandler(SOUI::SApplication& app,
                                            PreviewViewServices services) {
  services.popups = popups_.get();
  if (!services.startProcess) {
    services.startProcess = [this](const std::vector<std::wstring>& args) {
      return startProcess_ ? startProcess_(args) : SpawnDetached(args);
    };
    services.startProcessWith = [this](const std::vector<std::wstring>& args,
                                       const std::vector<std::string>& environment) {
      return startProcess_ ? startProcess_(args) : SpawnDetachedWith(args, environment);
    };
  }
  auto* handler = new ImagePreviewRealwndHandler(this, services);
  app.SetRealWndHandler(handler);
  handler->Release();
}

SOUI::SWindow* CMainFrameWnd::Find(const wchar_t* name) const { return FindChildByName(name); }

void CMainFrameWnd::SetShown(const wchar_t* name, bool shown) {
  if (SOUI::SWindow* control = Find(name)) control->SetVisible(shown ? TRUE : FALSE, TRUE);
}

// ---- messages ----

BOOL CMainFrameWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result, DWORD msgMapId) {
  result = 0;
  switch (msg) {
    case WM_CREATE:
      OnCreate();
      if (hostHooks_.created) hostHooks_.created(this);
      return FALSE;
    case WM_INITDIALOG:
      OnInitDialog(reinterpret_cast<HWND>(wParam), lParam);
      if (hostHooks_.initialised) hostHooks_.initialised();
      return TRUE;
    case WM_MOVE:
      OnMove();
      return TRUE;
    case WM_MOUSEWHEEL:
      if (view_) view_->OnMouseWheel(wParam, lParam);
      return TRUE;
    case win::WM_COPYDATA:
      // Non-zero tells a second start that its picture was taken.
      result = OnCopyData(lParam);
      return TRUE;
    case win::WM_SYSCOMMAND:
      OnSysCommand(wParam);
      return TRUE;
    case win::kMsgRestoreAndRaise:
      RestoreAndRaise();
      return TRUE;
    case kTrayMessage:
      OnTrayMessage(lParam);
      return TRUE;
    case WM_FOLDER_CHANGED:
      if (blockedByModal_) {
        folderChangeHeld_ = lParam != 0;
        return TRUE;
      }
      // The list follows the disk; the shown picture keeps its place.
      if (view_) view_->OnFolderChanged(lParam != 0);
      return TRUE;
    case WM_ENABLE:
      OnEnable(wParam != 0);
      break;
    case WM_ENDSESSION:
      // The session ends: as the tray menu's exit, whatever closing does.
      if (wParam) Exit();
      return TRUE;
    default: break;
  }
  return SOUI::SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, msgMapId);
}

void CMainFrameWnd::OnEnable(bool enabled) {
  blockedByModal_ = !enabled;
  watcher_.HoldReports(blockedByModal_);
  if (!enabled || !folderChangeHeld_) return;
  const bool gone = *folderChangeHeld_;
  folderChangeHeld_.reset();
  if (view_) view_->OnFolderChanged(gone);
}

void CMainFrameWnd::OnCreate() {
  // Before the layout makes the image view: this window comes first in
  // every shortcut's list.
  if (!registered_) {
    CAcceleratorManager::Register(this);
    registered_ = true;
  }
  shadow_->Create(m_hWnd);
  if (!tray_) tray_ = std::make_unique<CSystemTray>(m_hWnd);
  if (QWidget* widget = GetHostWidget()) {
    inputFilter_ = std::make_unique<InputFilter>(this);
    widget->installEventFilter(inputFilter_.get());
    keyGate_ = std::make_unique<CKeyReleaseGate>();
    keyGate_->Watch(widget);
    widget->setAcceptDrops(true);
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setMinimumSize(kMinimumWidth, kMinimumHeight);
    CWindowFrameInput::Hooks hooks;
    hooks.caption = [this]() -> QWidget* { return fullScreen_ ? nullptr : Find(L"caption_wnd"); };
    hooks.isControl = [this](QWidget* pressed) { return IsCaptionControl(pressed); };
    hooks.enabled = [this] { return !fullScreen_; };
    hooks.maximised = [this] { return IsMaximised(); };
    hooks.toggleMaximised = [this] {
      SendMessage(win::WM_SYSCOMMAND, IsMaximised() ? win::SC_RESTORE : kScMaximize);
    };
    frameInput_ = std::make_unique<CWindowFrameInput>(widget, std::move(hooks));
  }
}

bool CMainFrameWnd::IsCaptionControl(QWidget* widget) const {
  // The caption's buttons take their own presses; its title, logo and bare
  // space move the window.
  const SOUI::SWindow* caption = Find(L"caption_wnd");
  for (QWidget* w = widget; w && w != caption; w = w->parentWidget())
    if (dynamic_cast<SOUI::SButton*>(w)) return true;
  return false;
}

BOOL CMainFrameWnd::OnInitDialog(HWND, LPARAM) {
  initialised_ = true;
  SetWindowText(GetLangText(kAppTitleKey));
  RestoreRectangle();
  GetLangObserverList()->Add(this);
  if (view_) {
    view_->hide();
    view_->SetBackgroundColor(kViewBackground);
  }
  SetShown(L"tool_bar", false);
  ApplyLogoSkin();
  SetToolBarVisible(false);
  SetShown(L"btn_openfile", true);
  SetShown(L"txt_title", true);
  SetShown(L"caption_wnd", true);
  LoadMenus();
  ApplyTexts();
  UpdateMenuTexts();
  UpdateLanguageChecks();
  // The default-viewer tick is asked of the desktop when the menu opens,
  // not at start.
  CreateToolboxPopup();
  if (view_) view_->UpdateLayout();
  return TRUE;
}

void CMainFrameWnd::RestoreRectangle() {
  std::optional<QRect> rect = RestoreRectFromClientPos(CUserConfig::GetInstance()->GetClientPos());
  if (rect) MoveWindow(rect->x(), rect->y(), rect->width(), rect->height());
  else CenterWindow();
}

LRESULT CMainFrameWnd::OnCopyData(LPARAM lParam) {
  OpenFileCopyData request;
  if (!OpenFileCopyData::FromCopyData(reinterpret_cast<const win::COPYDATASTRUCT*>(lParam),
                                      &request)) {
    LOG(WARNING) << "Ignored a malformed open request";
    return 0;
  }
  std::wstring path;
  if (request.kind == OpenFileCopyData::kOpenStartupFile) {
    // A missing start-up file is refused with its reason, not dropped.
    path = startupFile_ ? startupFile_() : std::wstring();
  } else if (request.kind == OpenFileCopyData::kOpenCarriedPath) {
    path = request.path;
  }
  bool opened = false;
  if (!path.empty()) {
    pendingPath_ = path;
    opened = OpenPath(true);
  }
  // A picture the view refused was not opened, whatever became of its folder.
  const ImageFailure refused = opened && view_ ? view_->LastFailure() : ImageFailure::kNone;
  const bool failed = !opened || (refused != ImageFailure::kNone &&
                                  refused != ImageFailure::kStillLoading);
  // The launcher's first look stands for a picture the view will draw; when
  // it will not, the stand-in must not stay over the window.
  if (failed && request.kind == OpenFileCopyData::kOpenStartupFile) win::DismissFirstLook();
  if (refused != ImageFailure::kNone && refused != ImageFailure::kStillLoading) {
    LOG(INFO) << "Open request kind " << request.kind << ": " << path
              << " refused: " << ImageFailureLogText(refused);
  } else {
    LOG(INFO) << "Open request kind " << request.kind << ": " << path
              << (opened ? " opened" : " not opened");
  }
  ++handledRequests_;
  if (openRequestObserver_) openRequestObserver_(handledRequests_);
  if (exitAfterRequests_ > 0 && handledRequests_ == exitAfterRequests_) {
    // After the sender had its answer, never from inside its request.
    if (QWidget* widget = GetHostWidget())
      QMetaObject::invokeMethod(widget, [this] { Exit(); }, Qt::QueuedConnection);
  }
  // Taken whenever there was a file: a refused one was told on screen, with
  // its reason, so the second start that sent it has nothing left to say.
  return opened || (!path.empty() && view_) ? 1 : 0;
}

void CMainFrameWnd::OnSize(UINT type, QSize size) {
  SOUI::SHostWnd::OnSize(type, size);
  if (!initialised_) return;
  // A window maximised by itself (no window manager) is in Qt's normal state.
  if (type == SIZE_MAXIMIZED || type == SIZE_RESTORED)
    ShowMaximisedButtons(type == SIZE_MAXIMIZED || unmanagedNormal_.has_value());
  if (view_) {
    if (awaitingState_ && fitWhileAwaiting_ && !view_->IsZoomed()) view_->SetFitOnNextLayout(true);
    view_->UpdateLayout();
  }
  NoteNormalGeometry();
  FollowWindowState();
}

void CMainFrameWnd::OnMove() {
  if (view_) view_->OnHostMoved();
  NoteNormalGeometry();
  FollowWindowState();
}

void CMainFrameWnd::OnSysCommand(WPARAM command) {
  switch (command & 0xFFF0) {
    case kScMinimize:
      // A maximised window is minimised by the manager, which keeps it
      // maximised meanwhile. Qt's own way passes through a normal state,
      // after which Qt holds the minimised window for a normal one, and a
      // second start would bring it back normal.
      if (QWidget* widget = GetHostWidget();
          widget && !fullScreen_ && IsZoomed() && win::AskManagerToMinimise(widget->windowHandle()))
        break;
      ShowWindow(SW_MINIMIZE);
      break;
    case kScMaximize:
      if (fullScreen_ || IsMaximised()) break;
      normalAsked_ = NormalGeometry();
      // The rectangle to come back to, kept now: on the way back from
      // minimised the manager may pass through a normal state at the
      // maximised size, which Qt then takes for the normal rectangle.
      if (QWidget* widget = GetHostWidget(); widget && !widget->isMinimized()) lastNormal_ = normalAsked_;
      maximisedAsked_ = true;
      Maximise();
      AwaitWindowState(false);
      break;
    case win::SC_RESTORE:
      if (!fullScreen_ && IsMaximised()) {
        normalAsked_ = NormalGeometry();
        maximisedAsked_ = false;
        Restore();
        AwaitWindowState(false);
      } else {
        Restore();
      }
      break;
    default: break;
  }
}

// ---- window states ----

void CMainFrameWnd::AwaitWindowState(bool fit) {
  if (!GetHostWidget()) return;
  // A fit asked for by an earlier request still pending is kept.
  fitWhileAwaiting_ = fit || (awaitingState_ && fitWhileAwaiting_);
  awaitingState_ = true;
  stateAsked_.start();
  if (!stateQuiet_.isActive()) {
    stateQuiet_.disconnect();
    stateQuiet_.setSingleShot(true);
    QObject::connect(&stateQuiet_, &QTimer::timeout, [this] { OnWindowStateQuiet(); });
  }
  stateQuiet_.start(kStateQuietMs);
}

void CMainFrameWnd::FollowWindowState() {
  // Every size or move the window system gives restarts the wait: it may
  // answer one request in several steps.
  if (awaitingState_) stateQuiet_.start(kStateQuietMs);
}

void CMainFrameWnd::OnWindowStateQuiet() {
  if (!awaitingState_) return;
  const bool reached = HasRequestedState();
  if (!reached && stateAsked_.elapsed() < kStateBoundMs) {
    stateQuiet_.start(kStateQuietMs);
    return;
  }
  awaitingState_ = false;
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  NoteNormalGeometry();
  if (view_) {
    // Once more for the size the window ended at, in case no layout came
    // with it.
    if (fitWhileAwaiting_ && !view_->IsZoomed()) view_->SetFitOnNextLayout(true);
    view_->UpdateLayout();
  }
  fitWhileAwaiting_ = false;
  const QRect window = widget->geometry();
  const char* state = fullScreen_ ? "full screen" : IsMaximised() ? "maximised" : "normal";
  std::ostringstream view;
  if (view_) {
    const RECT client = view_->ClientRect();
    view << "; view " << (view_->isVisible() ? "" : "hidden ") << client.right << "x"
         << client.bottom;
    if (IImageView* image = view_->CurrentImage())
      view << "; zoom " << std::fixed << std::setprecision(4) << image->GetZoom();
  }
  LOG(INFO) << "Window state " << (reached ? "reached" : "not reached in time") << ": " << state
            << " at " << window.x() << "," << window.y() << " " << window.width() << "x"
            << window.height() << view.str();
}

bool CMainFrameWnd::HasRequestedState() const {
  QWidget* widget = GetHostWidget();
  if (!widget) return true;
  const QScreen* screen = widget->screen();
  const QRect now = widget->geometry();
  const bool managed = win::WindowSystemMaximises();
  if (fullScreen_)
    return (!managed || widget->isFullScreen()) && (!screen || now == screen->geometry());
  if (managed && widget->isFullScreen()) return false;
  if (maximisedAsked_) return IsMaximised() && (!screen || now == screen->availableGeometry());
  return !IsMaximised() && (normalAsked_.isEmpty() || now.size() == normalAsked_.size());
}

void CMainFrameWnd::Maximise() {
  QWidget* widget = GetHostWidget();
  if (!widget || IsMaximised()) return;
  if (win::WindowSystemMaximises()) {
    ShowWindow(SW_SHOWMAXIMIZED);
    return;
  }
  // Nothing on a bare X server acts on a maximised state (Qt even drops it
  // at the next configure): the window covers the screen's work area itself
  // and keeps the rectangle to come back to.
  unmanagedNormal_ = widget->geometry();
  if (QScreen* screen = widget->screen()) widget->setGeometry(screen->availableGeometry());
  ShowMaximisedButtons(true);
}

void CMainFrameWnd::Restore() {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  if (unmanagedNormal_ && !widget->isMinimized()) {
    const QRect normal = *unmanagedNormal_;
    unmanagedNormal_.reset();
    widget->setGeometry(normal);
    ShowMaximisedButtons(false);
    return;
  }
  const bool wasMaximised = widget->isMaximized();
  ShowWindow(SW_RESTORE);
  // The manager's own rectangle to restore is lost when the window was
  // mapped anew while maximised (keep on top changed); this one is not.
  if (wasMaximised && lastNormal_.isValid())
    MoveWindow(lastNormal_.x(), lastNormal_.y(), lastNormal_.width(), lastNormal_.height());
}

bool CMainFrameWnd::IsMaximised() const { return unmanagedNormal_.has_value() || IsZoomed(); }

void CMainFrameWnd::ShowMaximisedButtons(bool maximised) {
  SOUI::SWindow* max = Find(L"btn_max");
  SOUI::SWindow* restore = Find(L"btn_restore");
  if (!max || !restore || fullScreen_) return;
  restore->SetVisible(maximised ? TRUE : FALSE);
  max->SetVisible(maximised ? FALSE : TRUE);
}

QRect CMainFrameWnd::NormalGeometry() const {
  QWidget* widget = GetHostWidget();
  if (!widget) return {};
  if (unmanagedNormal_) return *unmanagedNormal_;
  if (widget->isMaximized() || widget->isFullScreen() || fullScreen_)
    return lastNormal_.isValid() ? lastNormal_ : widget->normalGeometry();
  return widget->geometry();
}

void CMainFrameWnd::NoteNormalGeometry() {
  // Qt's own normal rectangle is lost on the way from full screen to
  // maximised; the window keeps the last one it had in the normal state.
  QWidget* widget = GetHostWidget();
  if (!widget || awaitingState_ || fullScreen_ || unmanagedNormal_ || !widget->isVisible() ||
      widget->isMinimized() || widget->isMaximized() || widget->isFullScreen())
    return;
  lastNormal_ = widget->geometry();
}

void CMainFrameWnd::RestoreAndRaise() {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  LOG(INFO) << "Main window restored and raised";
  // Back as it was before it was minimised or hidden to the tray: a
  // maximised window stays maximised, a full-screen one keeps the screen.
  const bool away = widget->isMinimized() || !widget->isVisible();
  if (away) {
    // The manager answers in its own time, on the way back passing through
    // a normal state at the maximised size, and a picture opened meanwhile
    // was fitted to the window as it was while away: followed from here
    // until the window is back in its state (nothing taken for its normal
    // rectangle meanwhile), and fitted to the size it ends at.
    if (!fullScreen_) {
      maximisedAsked_ = IsMaximised();
      normalAsked_ = NormalGeometry();
    }
    AwaitWindowState(true);
  }
  if (widget->isMinimized())
    widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (!widget->isVisible()) widget->show();
  widget->raise();
  widget->activateWindow();
}

void CMainFrameWnd::ShowFromTray() {
  // A full-screen window is in the window manager's full-screen state,
  // which a normal show would take off.
  if (fullScreen_) RestoreAndRaise();
  else ShowWindow(SW_SHOWNORMAL);
}

void CMainFrameWnd::OnTrayMessage(LPARAM mouseMessage) {
  if (mouseMessage == WM_LBUTTONDOWN) ShowFromTray();
  else if (mouseMessage == WM_RBUTTONDOWN) ShowTrayMenu();
}

// ---- events ----

BOOL CMainFrameWnd::_HandleEvent(SOUI::EventArgs* event) {
  if (event && event->nameFrom == L"btn_status_wnd_toolbox") {
    if (event->id == SOUI::EVT_MOUSE_HOVER) {
      OnToolboxHover();  // and passed on, so the button lights up
    } else if (event->id == SOUI::EVT_MOUSE_LEAVE) {
      OnToolboxLeave();
      event->handled = true;
      return TRUE;
    }
  }
  if (!event || event->id != SOUI::EVT_CMD) return SOUI::SHostWnd::_HandleEvent(event);
  const std::wstring& name = event->nameFrom;
  bool handled = true;
  if (name == L"btn_close") OnClose();
  else if (name == L"btn_menu") ShowAppMenu();
  else if (name == L"btn_status_wnd_toolbox") ClearToolboxRedDot();
  else if (name == L"btn_min") SendMessage(win::WM_SYSCOMMAND, kScMinimize);
  else if (name == L"btn_max") SendMessage(win::WM_SYSCOMMAND, kScMaximize);
  else if (name == L"btn_restore") SendMessage(win::WM_SYSCOMMAND, win::SC_RESTORE);
  else if (name == L"btn_openfile") OpenImageDialog();
  else if (name == L"btn_full_screen") ToggleFullScreen();
  else if (!view_) handled = name.rfind(L"btn_status_wnd_", 0) == 0;
  else if (name == L"btn_status_wnd_fit_view") view_->FitCommand();
  else if (name == L"btn_status_wnd_zoom_in") ZoomStep(true);
  else if (name == L"btn_status_wnd_zoom_out") ZoomStep(false);
  else if (name == L"btn_status_wnd_prev") view_->Previous();
  else if (name == L"btn_status_wnd_next") view_->Next();
  else if (name == L"btn_status_wnd_slide_play") view_->ToggleSlideShow(!view_->IsSlideShowRunning());
  else if (name == L"btn_status_wnd_left_rotate" || name == L"btn_status_wnd_right_rotate") {
    // The view decides: on the error picture it tells there is nothing to
    // rotate, and a picture still decoding takes the turn when it arrives.
    if (view_->Rotate(name == L"btn_status_wnd_left_rotate")) view_->FitToView(true);
  } else if (name == L"btn_status_wnd_delete") RunViewCommand(kCmdDelete);
  else handled = false;
  if (handled) {
    event->handled = true;
    return TRUE;
  }
  return SOUI::SHostWnd::_HandleEvent(event);
}

void CMainFrameWnd::ZoomStep(bool in) {
  // About the middle of the shown picture.
  POINT anchor{0, 0};
  if (view_->CurrentImage()) {
    SIZE size;
    view_->GetDisplaySize(&size);
    POINT origin = view_->GetOrigin();
    anchor = POINT{(size.cx + 1) / 2 + origin.x, (size.cy + 1) / 2 + origin.y};
  }
  if (in) view_->ZoomInAt(&anchor);
  else view_->ZoomOutAt(&anchor);
}


// ---- open requests ----

bool CMainFrameWnd::OpenPath(bool givenAtStart) {
  if (!view_) return false;
  // Refused before anything changes: the shown picture, if any, stays.
  const OpenSource source = givenAtStart ? OpenSource::kStartup : OpenSource::kUser;
  if (const wchar_t* refusal =
          pendingPath_.empty() ? nullptr : OpenRefusalKey(pendingPath_, source)) {
    TellOpenRefused(refusal);
    return false;
  }
  int index = 0;
  if (currentList_ && currentList_->IndexOf(pendingPath_, &index) == 0) {
    // A picture of the shown folder: a jump, not a new list.
    view_->StepIndex(index - view_->CurrentIndex());
    return true;
  }
  auto list = std::make_unique<CDiscFiles>();
  if (!list->Open(pendingPath_)) {
    SetTitle(GetLangText(kAppTitleKey));
    ShowDefaultPage();
    TellOpenRefused(L"IDS_MAINAPP_FAIL_UNREADABLE");
    return false;
  }
  ShowPicturePage();
  view_->CloseCurrent();
  if (!LoadFolder(std::move(list), pendingPath_)) {
    SetTitle(GetLangText(kAppTitleKey));
    ShowDefaultPage();
    TellOpenRefused(L"IDS_MAINAPP_FAIL_UNREADABLE");
    return false;
  }
  return true;
}

void CMainFrameWnd::TellOpenRefused(const wchar_t* key) {
  LOG(INFO) << "Open of " << pendingPath_ << " refused: " << GetLangText(key);
  if (view_) view_->ShowRefusalTip(OpenRefusalText(pendingPath_, key));
}

bool CMainFrameWnd::LoadFolder(std::unique_ptr<IInternalFiles> list, const std::wstring& path) {
  if (!view_ || !list) return false;
  if (!path.empty() && (!PathExists(path) || IsDirectory(path))) return false;
  if (list->IsRedirected()) {
    IInternalFiles* target = nullptr;
    if (list->GetRedirectTarget(&target) != 0 || !target) return false;
    list.reset(target);
  }
  if (patterns_.empty()) {
    auto rows = FileTypes::NewOpenList();
    for (const FileTypeRecord& row : *rows) patterns_ += row.patterns + L" ";
  }
  // A list that cannot be filled is dropped here; it never reached the view.
  if (list->SetProgress(view_) != 0) return false;
  // A big folder is read on after its first entries while its picture is
  // decoded and painted; the view takes the rest when it is told.
  const HWND view = view_->GetHwnd();
  const auto listed = [view] { ::PostMessage(view, WM_FOLDER_LISTED, 0, 0); };
  if (FAILED(list->AddPatternsInBackground(patterns_, listed))) return false;
  list->Reserved1(L"");
  list->SetOwnerWindow(m_hWnd);
  currentList_ = list.get();
  // Adding a watch walks every entry of the folder the system holds, so a
  // big folder is watched once its list is in, off the road to the first
  // paint; the view reads it again then for what changed meanwhile.
  watchAfterListing_ = list->IsListing();
  bool loaded = view_->SetFiles(std::move(list), path);
  if (watchAfterListing_) watcher_.Stop();
  else StartWatching();
  if (loaded) SetOpenFilePageShown(false);
  return loaded;
}

bool CMainFrameWnd::OnFolderListed() {
  if (!std::exchange(watchAfterListing_, false)) return false;
  StartWatching();
  return true;
}

void CMainFrameWnd::StartWatching() {
  watcher_.Stop();
  // The folder of the picture opened, shown or still decoding: a folder
  // left unwatched while a slow picture decodes would never follow the disk.
  std::wstring shown = view_ ? view_->GetListedPath() : std::wstring();
  std::wstring folder;
  if (shown.empty() || !GetFullPathFolder(shown, folder) || folder.empty()) return;
  watcher_.SetTarget(m_hWnd, 0);
  watcher_.Start(folder);
}

bool CMainFrameWnd::OnDropFiles(const std::wstring& firstPath) {
  pendingPath_ = firstPath;
  // An unsupported name opens nothing; the tip says why.
  return OpenPath();
}

void CMainFrameWnd::OpenImageDialog() {
  if (!openDialog_) return;
  std::wstring shown;
  if (view_ && view_->CurrentImage()) shown = view_->GetCurrentPath();
  std::wstring chosen = openDialog_(GetHostWidget(), DialogStartFolder(shown));
  if (chosen.empty()) return;
  pendingPath_ = chosen;
  OpenPath();
}

// ---- pages and bars ----

void CMainFrameWnd::SetOpenFilePageShown(bool shown) {
  SetShown(L"layoutDefImage", shown);
  if (SOUI::SWindow* page = Find(L"layoutDefImage"))
    page->SetAttribute(L"display", shown ? L"1" : L"0", FALSE);
  SetShown(L"btn_openfile", shown);
}

void CMainFrameWnd::ShowPicturePage() {
  SetOpenFilePageShown(false);
  if (view_) {
    view_->show();
    view_->setFocus();
  }
  SetToolBarVisible(true);
}

void CMainFrameWnd::HideView() {
  if (view_) view_->hide();
}

void CMainFrameWnd::ShowDefaultPage() {
  // A slide show and full screen have nothing left to show. Leaving them
  // brings their window's bars back, so they end before the page hides
  // every bar of a picture.
  if (view_ && view_->IsSlideShowRunning()) view_->ToggleSlideShow(false);
  if (fullScreen_) ToggleFullScreen();
  SetOpenFilePageShown(true);
  if (view_) view_->HidePictureBars();
  HideView();
  SetToolBarVisible(false);
}

void CMainFrameWnd::SetTitle(const std::wstring& text) {
  if (SOUI::SWindow* title = Find(L"txt_title")) title->SetWindowText(text);
  SetWindowText(text);
}

void CMainFrameWnd::SetToolBarVisible(bool visible) {
  if (SOUI::SWindow* bar = Find(L"tool_bar")) {
    const wchar_t* value = visible ? L"1" : L"0";
    bar->SetAttribute(L"display", value, FALSE);
    bar->SetAttribute(L"show", value, FALSE);
  }
}

void CMainFrameWnd::SetCaptionVisible(bool visible) {
  if (SOUI::SWindow* caption = Find(L"caption_wnd")) {
    const wchar_t* value = visible ? L"1" : L"0";
    caption->SetAttribute(L"display", value, FALSE);
    caption->SetAttribute(L"show", value, FALSE);
  }
}

int CMainFrameWnd::CaptionBarHeight() const {
  SOUI::SWindow* caption = Find(L"caption_wnd");
  return caption ? caption->GetClientRect().height() : 0;
}

RECT CMainFrameWnd::HostClientRect() const {
  QWidget* widget = GetHostWidget();
  if (!widget) return {};
  return RECT{0, 0, widget->width(), widget->height()};
}

void CMainFrameWnd::SetImageView(CImagePreviewView* view) {
  // The view is a shortcut target after this window, which registered while
  // it was being created: a key acts once, through this window.
  if (view_ && view_ != view) CAcceleratorManager::UnregisterAll(view_);
  if (view && view != view_) CAcceleratorManager::Register(view);
  view_ = view;
}

// ---- full screen ----

void CMainFrameWnd::ToggleFullScreen() {
  QWidget* widget = GetHostWidget();
  if (!widget || !view_) return;
  // Leaving is always possible, even when the picture has gone meanwhile;
  // entering needs a picture, shown or still decoding.
  if (!fullScreen_ && !view_->CurrentImage() && !view_->IsPictureLoading()) return;
  fullScreen_ = !fullScreen_;
  // Under a window manager the window asks for states and takes the sizes
  // the manager gives; it never sets a rectangle of its own meanwhile: the
  // manager may answer a state with the size the window already has, and a
  // rectangle set in between would then be what the window believes while
  // the screen shows another (no configure ever corrects it).
  const bool managed = win::WindowSystemMaximises();
  SOUI::SWindow* area = Find(L"layoutImageVidew");
  if (fullScreen_) {
    if (area) area->SetAttribute(L"pos", L"0,0,-0,-0", FALSE);
    savedMaximised_ = IsMaximised();
    savedGeometry_ = NormalGeometry();
    // The full-screen request takes a manager's maximised state off itself.
    if (savedMaximised_ && !managed) Restore();
    view_->SetFitOnNextLayout(true);
    QScreen* screen = widget->screen();
    ApplyTopMost(true);
    if (!topMostWatch_.isActive()) {
      topMostWatch_.disconnect();
      QObject::connect(&topMostWatch_, &QTimer::timeout, [this] { ApplyTopMost(false); });
      topMostWatch_.start(500);
    }
    AwaitStateOfToggle();
    if (managed) widget->showFullScreen();
    else if (screen) MoveWindow(screen->geometry().x(), screen->geometry().y(),
                                screen->geometry().width(), screen->geometry().height());
  } else {
    SetToolBarVisible(true);
    if (area) area->SetAttribute(L"pos", AreaAboveToolBar(), FALSE);
    view_->SetFitOnNextLayout(true);
    AwaitStateOfToggle();
    if (managed) {
      // One request from full screen to the state before it. A normal
      // window is given its rectangle too: the manager forgets the one it
      // kept when the window is mapped anew (keep on top changed).
      const Qt::WindowStates kept =
          widget->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
      widget->setWindowState(savedMaximised_ ? kept | Qt::WindowMaximized : kept);
      if (!savedMaximised_)
        MoveWindow(savedGeometry_.x(), savedGeometry_.y(), savedGeometry_.width(),
                   savedGeometry_.height());
    } else {
      MoveWindow(savedGeometry_.x(), savedGeometry_.y(), savedGeometry_.width(),
                 savedGeometry_.height());
      if (savedMaximised_) Maximise();
    }
    topMostWatch_.stop();
    ApplyTopMost(true);
  }
  view_->UpdateLayout();
}

void CMainFrameWnd::AwaitStateOfToggle() {
  // Before the request: the window system may give the new size while it
  // is still being made (Qt delivers some sizes at once), and each size
  // given meanwhile fits the picture anew, never showing it at the old
  // screen's zoom, cut.
  maximisedAsked_ = !fullScreen_ && savedMaximised_;
  normalAsked_ = savedGeometry_;
  AwaitWindowState(true);
}

void CMainFrameWnd::ApplyTopMost(bool force) {
  const bool topMost = CUserConfig::GetInstance()->GetTopMostAllWnd() != 0;
  if (!force && topMost == topMostShown_) return;
  topMostShown_ = topMost;
  SetTopmost(topMost ? TRUE : FALSE);
}

// ---- keys ----

void CMainFrameWnd::OnKeyDown(UINT key, Qt::KeyboardModifiers modifiers) {
  if (key == VK_RETURN) returnPressed_ = true;
  switch (key) {
    case VK_ESCAPE:
      if (view_ && view_->CancelCrop()) return;
      if (view_ && view_->IsSlideShowRunning()) view_->ToggleSlideShow(false);
      else ToggleFullScreen();
      return;
    case VK_PRIOR:
    case VK_LEFT:
    case VK_UP:
    case VK_NEXT:
    case VK_RIGHT:
    case VK_DOWN:
      if (view_) {
        if (key == VK_PRIOR || key == VK_LEFT || key == VK_UP) view_->Previous();
        else view_->Next();
        view_->update();
      }
      DiscardQueuedKeys();
      return;
    default:
      CAcceleratorManager::Dispatch(
          CInputEvent(m_hWnd, WM_KEYDOWN, key, 0, ModifierBitsFromQt(modifiers)));
      return;
  }
}

void CMainFrameWnd::DiscardQueuedKeys() {
  // Repeats that piled up while the picture loaded do not step further.
  if (QWidget* widget = GetHostWidget()) {
    QCoreApplication::removePostedEvents(widget, QEvent::KeyPress);
    QCoreApplication::removePostedEvents(widget, QEvent::KeyRelease);
  }
}

void CMainFrameWnd::OnKeyUp(UINT key) {
  if (!initialised_ || !view_) return;
  if (key == VK_RETURN) {
    // Only the release of a press this window saw: Enter that answered a
    // question box or chose a menu item ends there.
    if (!std::exchange(returnPressed_, false)) return;
    if (!view_->IsSlideShowRunning()) ToggleFullScreen();
  } else if (key == VK_F5) {
    view_->ToggleSlideShow(!view_->IsSlideShowRunning());
  }
}

bool CMainFrameWnd::DispatchAccelerator(const CInputEvent& event) {
  return CAcceleratorManager::Dispatch(event);
}

bool CMainFrameWnd::OnAccelerator(std::int32_t command) {
  if (view_ && view_->IsSlideShowRunning()) return false;
  switch (command) {
    case kCmdOpen:
      OpenImageDialog();
      return true;
    case kCmdSaveAs:
    case kCmdPrint:
    case kCmdScreenCapture:
    case kCmdImageInfo:
    case kCmdDelete:
    case kCmdCopy:
      RunViewCommand(command);
      return true;
    default: return false;  // Enter and F5 act on key-up
  }
}

void CMainFrameWnd::RunMouseWheelDialog() {
  if (wheelDialog_) wheelDialog_(m_hWnd);
}

// ---- texts ----

void CMainFrameWnd::ApplyTexts() {
  const auto setTip = [this](const CFloatStatusWnd::Button& button) {
    if (SOUI::SWindow* control = Find(button.name))
      control->SetAttribute(L"tip", GetLangText(button.tipKey), FALSE);
  };
  for (const auto& button : kCaptionTips) setTip(button);
  for (const auto& button : CFloatStatusWnd::kButtons) setTip(button);
  if (SOUI::SWindow* title = Find(L"txt_title")) title->SetWindowText(GetLangText(kAppTitleKey));
  if (SOUI::SWindow* open = Find(L"txt_openfile")) {
    open->SetWindowText(GetLangText(L"IDS_MAINAPP_OPENFILE"));
    open->SetAttribute(L"tip", GetLangText(L"IDS_MAINAPP_OPENFILE"), FALSE);
  }
}

void CMainFrameWnd::ApplyLogoSkin() {
  if (SOUI::SWindow* logo = Find(L"img_logo")) {
    bool chinese = CUserConfig::GetInstance()->GetSelectLangType() == L"Chinese";
    logo->SetAttribute(L"skin", chinese ? L"skin.main.logo" : L"skin.main.logo.en", FALSE);
  }
}

void CMainFrameWnd::OnLanguageChanged() {
  // The layout's own references (tooltips, the title) first; the texts the
  // window sets itself follow.
  SendMessage(SOUI::UM_SETLANGUAGE);
  ApplyTexts();
  ApplyLogoSkin();
  UpdateMenuTexts();
  UpdateLanguageChecks();
  // The title names the shown picture in the new language.
  if (view_) view_->UpdateTitle();
}

// ---- close ----

void CMainFrameWnd::OnClose() {
  if (CUserConfig::GetInstance()->GetIsCloseAppSoftStatus()) {
    Exit();
    return;
  }
  // Asked now, not at start: trays come and go. Hidden where no tray host
  // shows the icon, the window could not be had back, and a bare window
  // manager may offer nothing that brings back a minimised one either.
  if (!tray_ || !tray_->IsAvailable()) {
    LOG(INFO) << "No tray to close to: exiting";
    Exit();
    return;
  }
  ShowWindow(SW_HIDE);
  tray_->Show(GetWindowText());
  if (view_) view_->HideArrows();
  WatchTrayWhileHidden();
}

void CMainFrameWnd::WatchTrayWhileHidden() {
  QWidget* widget = GetHostWidget();
  if (!widget) return;
  if (!trayWatch_) {
    trayWatch_ = std::make_unique<QTimer>();
    trayWatch_->setInterval(kTrayWatchIntervalMs);
    QObject::connect(trayWatch_.get(), &QTimer::timeout, [this] {
      QWidget* host = GetHostWidget();
      if (!host || host->isVisible()) {
        trayWatch_->stop();
        return;
      }
      if (tray_ && tray_->IsAvailable()) return;
      // The tray went away with the window in it: give the window back
      // rather than leave a process nobody can reach.
      LOG(INFO) << "The tray went away: main window shown again";
      trayWatch_->stop();
      if (tray_) tray_->Hide();
      ShowFromTray();
    });
  }
  trayWatch_->start();
}

void CMainFrameWnd::Exit() {
  // A dialog's loop (save as, print, a question) may run on the stack with
  // the dialog a child of this window: each is cancelled, and the exit
  // comes back once their loops have returned.
  if (QWidget* widget = GetHostWidget(); widget && SOUI::CancelModalsThen(widget, [this] { Exit(); })) {
    LOG(INFO) << "Exit waits for the open dialogs to close";
    return;
  }
  if (GetHostWidget()) {
    // Full screen is no place to come back to.
    QRect r = fullScreen_ ? savedGeometry_ : NormalGeometry();
    CUserConfig::GetInstance()->SetClientPos(r.left(), r.top(), r.left() + r.width(),
                                             r.top() + r.height());
  }
  if (view_) view_->CloseCurrent();
  DestroyWindow();
}

RECT CMainFrameWnd::GetHostRect() {
  const QRect r = GetWindowRect();
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CMainFrameWnd::BeforeDestroy() {
  // Closing and exiting both end here, once.
  if (hostHooks_.closing) {
    auto closing = std::move(hostHooks_.closing);
    hostHooks_.closing = nullptr;
    closing();
  }
  watcher_.Stop();
  trayWatch_.reset();
  if (tray_) tray_->Hide();
  if (toolbox_) toolbox_->DestroyWindow();
}

}  // namespace LM
