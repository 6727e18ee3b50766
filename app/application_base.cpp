#include "app/application_base.h"

#include <exception>

#include <QApplication>
#include <QThreadPool>

#include "app/gui_application.h"
#include "app/install_record.h"
#include "app/message_loop.h"
#include "platform/base/logging.h"
#include "platform/base/termination_signals.h"
#include "platform/soui/render_factory.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_notify_center.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"

namespace LM {
namespace {

// A bound on joining Qt's pool threads at exit: their tasks are short.
constexpr int kPoolDrainMs = 5000;

}  // namespace

ApplicationBase::ApplicationBase(SingleAppInstance::Names names)
    : guard_(std::make_unique<SingleAppInstance>(this, std::move(names))) {}

ApplicationBase::~ApplicationBase() {
  session_end_.reset();
  DestroyToolkit();
  guard_.reset();
}

SOUI::SMessageLoop* ApplicationBase::CreateMsgLoop() { return new MessageLoop(base_loop_); }

void ApplicationBase::DestroyMsgLoop(SOUI::SMessageLoop* loop) { delete loop; }

void ApplicationBase::SetUp(base::MessageLoopForUI* loop, Delegate* delegate) {
  base_loop_ = loop;
  delegate_ = delegate;
}

std::wstring ApplicationBase::GetAppName() {
  if (!delegate_) return {};
  const wchar_t* name = delegate_->GetHostClassName();
  return name ? name : L"";
}

bool ApplicationBase::EnsureGuiApplication() {
  QCoreApplication* existing = QCoreApplication::instance();
  if (existing) return qobject_cast<QApplication*>(existing) != nullptr;
  owned_qt_app_ = CreateGuiApplication();
  return owned_qt_app_ != nullptr;
}

void ApplicationBase::Init(HINSTANCE instance, bool dpi_aware) {
  instance_ = instance;
  dpi_aware_ = dpi_aware;
  // A second instance stops here: no install record, no product step, no
  // toolkit application.
  if (!guard_->IsFirst()) {
    second_instance_ = true;
    return;
  }
  InitFirstInstance();
}

void ApplicationBase::InitFirstInstance() {
  const HINSTANCE instance = instance_;
  // The record is for the other programs of the suite; its synced writes
  // wait for the first paint (and are done at the latest by Exit).
  install_record_pending_ = true;
  if (dpi_aware_) SetDpiAwareness();

  if (!EnsureGuiApplication()) {
    LOG(ERROR) << "No window system to show the viewer on; the viewer does not start";
    WriteInstallRecord();
    guard_->Release();
    return;
  }
  if (!StartFirstInstance(instance)) {
    // Holding on would keep every later start waiting for a window that does
    // not exist, behind a process nobody can see or close.
    start_failed_ = true;
    WriteInstallRecord();
    guard_->Release();
    return;
  }
  initialised_ = true;
  delegate_->RunAfterFirstPaint([this] { WriteInstallRecord(); });
}

void ApplicationBase::WriteInstallRecord() {
  if (!install_record_pending_) return;
  install_record_pending_ = false;
  InstallInfo::Write();
}

bool ApplicationBase::StartFirstInstance(HINSTANCE instance) {
  if (!delegate_) return false;
  // A step that throws (a thread the system refuses, memory it will not
  // give) ends the start here, with everything made so far still owned by
  // the frame and the delegate, so the exit path takes it apart in order.
  try {
    if (RunStartSteps(instance)) return true;
    LOG(ERROR) << "The main window could not be created; the viewer exits";
  } catch (const std::exception& error) {
    LOG(ERROR) << "The viewer could not start: " << error.what();
  }
  return false;
}

bool ApplicationBase::RunStartSteps(HINSTANCE instance) {
  delegate_->PreInit();
  pre_initialised_ = true;
  LOG(INFO) << "Start-up: settings, languages and render library ready";

  SOUI::IRenderFactory* render_factory = delegate_->CreateRenderFactory();
  toolkit_app_ = std::make_unique<SOUI::SApplication>(
      render_factory, instance, delegate_->GetHostClassName(), nullptr, FALSE);
  // The toolkit application holds its own reference now.
  if (render_factory) render_factory->Release();
  notify_center_ = std::make_unique<SOUI::SNotifyCenter>();
  toolkit_app_->SetMsgLoopFactory(this);

  // Classes first: the UI package's layouts name them.
  delegate_->RegisterClasses(toolkit_app_.get());
  delegate_->LoadResources(toolkit_app_.get());
  delegate_->LoadSystemResources(toolkit_app_.get());
  delegate_->OnResourcesLoaded(toolkit_app_.get());
  LOG(INFO) << "Start-up: classes, skins and UI package loaded";
  delegate_->CreateMainWindow(toolkit_app_.get());

  const HWND main_window = delegate_->GetMainWnd();
  if (!main_window || !::IsWindow(main_window)) return false;
  if (!guard_->SetMainWindow(main_window)) {
    // The window works, but later starts cannot reach it: let them start
    // viewers of their own rather than wait on this one.
    LOG(WARNING) << "The main window could not be published to later starts";
    guard_->Release();
  }
  return true;
}

void ApplicationBase::SetDpiAwareness() {
  // Qt 6 scales every window for its screen: the process is DPI-aware from
  // its first window on, with nothing left to switch.
  VLOG(1) << "SetProcessDpiAwareness succeeded.";
}

int ApplicationBase::Run() {
  if (second_instance_) {
    // The hand-over logged why it failed; the exit code tells the caller.
    const SingleAppInstance::HandOverOutcome outcome = guard_->HandOver(GetFileToHandOver());
    if (outcome == SingleAppInstance::HandOverOutcome::kFailed) return 1;
    if (outcome == SingleAppInstance::HandOverOutcome::kHandedOver) return 0;
    // The running viewer was ending: this start shows its file itself.
    second_instance_ = false;
    InitFirstInstance();
  }
  if (!initialised_ || !toolkit_app_ || !delegate_) return 0;
  // Logout, shutdown and a terminal's Ctrl+C end the viewer as its close
  // does (a pending turn written, the window's place kept, the channel
  // withdrawn), not at once. Held until Exit is done: a signal after the
  // loop has ended finds the exit under way and changes nothing.
  session_end_ =
      std::make_unique<base::TerminationSignals>([this](int signal) { OnSessionEnd(signal); });
  return toolkit_app_->Run(delegate_->GetMainWnd());
}

void ApplicationBase::OnSessionEnd(int signal) {
  const HWND window = delegate_ ? delegate_->GetMainWnd() : nullptr;
  if (!window || !::IsWindow(window)) {
    LOG(INFO) << base::TerminationSignals::Name(signal) << " received while the viewer ends";
    return;
  }
  LOG(INFO) << base::TerminationSignals::Name(signal)
            << " received: the viewer ends as its close does";
  ::SendMessage(window, WM_ENDSESSION, TRUE, 0);
}

void ApplicationBase::Exit() {
  // Hand-overs still on their way are handed back at once: their starts
  // become the viewer once this one has released the guard below, rather
  // than wait on a window that is gone.
  guard_->Withdraw();
  // A viewer closed before its first paint still leaves its record.
  WriteInstallRecord();
  // Undoes PreInit also when the main window failed, so the crash handler,
  // the profile and the render library are ended as on a normal exit.
  const bool finish = pre_initialised_ && toolkit_app_ && delegate_;
  if (finish) delegate_->OnExit(toolkit_app_.get());
  pre_initialised_ = false;
  // A start from now on becomes a viewer of its own instead of handing its
  // file to one that is going away; it does so before the turns committed
  // at the close are written (a large PNG's takes many seconds), which it
  // would otherwise wait for and give up on, its picture unshown.
  guard_->Release();
  if (finish) delegate_->FinishAfterWindow(toolkit_app_.get());
  session_end_.reset();
}

void ApplicationBase::DestroyToolkit() {
  notify_center_.reset();
  toolkit_app_.reset();
  if (owned_qt_app_) {
    // Windows destroyed after the loop ended are still queued for deletion;
    // they go before the application they belong to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Qt scales and converts large pictures on its shared pool; its idle
    // threads would otherwise outlive the viewer by half a minute.
    QThreadPool::globalInstance()->waitForDone(kPoolDrainMs);
    owned_qt_app_.reset();
  }
}

}  // namespace LM
