#pragma once
// The reusable application frame: it owns the single-instance guard and the
// toolkit application, runs the start-up steps in their fixed order, and is
// the toolkit's message-loop factory, so the toolkit's loop runs on the base
// library's UI loop. The product's own steps come from a Delegate.
//
// Life: created with a count of one (its owner's), set up, then either a
// second instance (Init stops at the guard; Run hands the start-up file to
// the first instance, or, when that one is ending, finishes Init and runs as
// the first instance itself) or initialised (every step done); Run holds the
// message loop; Exit runs the product's exit step. UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/single_app_instance.h"
#include "platform/soui/msg_loop_factory.h"
#include "platform/soui/obj_ref.h"
#include "platform/win/win_types.h"

class QApplication;

namespace base {
class MessageLoopForUI;
class TerminationSignals;
}

namespace SOUI {
class IRenderFactory;
class SApplication;
class SNotifyCenter;
}  // namespace SOUI

namespace LM {

class ApplicationBase : public SOUI::TObjRefImpl<SOUI::IMsgLoopFactory>,
                        public SingleAppInstance::SingleDelegate {
 public:
  // The product's steps, in the order the frame calls them.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Services the product needs before any toolkit object exists.
    virtual void PreInit() {}
    virtual void CreateMainWindow(SOUI::SApplication* /*app*/) {}
    // One reference for the caller; null lets the toolkit use its own.
    virtual SOUI::IRenderFactory* CreateRenderFactory() { return nullptr; }
    // Null: the toolkit's default.
    virtual const wchar_t* GetHostClassName() { return nullptr; }
    virtual int GetReserved() { return 0; }
    // There are no resources inside modules here, so by default nothing is
    // loaded: a product hands its own packages over.
    virtual void LoadResources(SOUI::SApplication* /*app*/) {}
    virtual void LoadSystemResources(SOUI::SApplication* /*app*/) {}
    virtual void RegisterClasses(SOUI::SApplication* /*app*/) {}
    virtual void OnResourcesLoaded(SOUI::SApplication* /*app*/) {}
    virtual HWND GetMainWnd() = 0;
    virtual void OnExit(SOUI::SApplication* app) = 0;
    // After OnExit, once later starts no longer wait on this viewer: the
    // work that may outlast the window by many seconds (turns committed at
    // the close still being written), which a new start must not wait for.
    virtual void FinishAfterWindow(SOUI::SApplication* /*app*/) {}
    // Runs work the first paint does not need once the main window has
    // painted; by default at once.
    virtual void RunAfterFirstPaint(std::function<void()> work) { work(); }
  };

  // `names` lets tests keep clear of a real viewer's named objects.
  explicit ApplicationBase(SingleAppInstance::Names names = {});

  // IMsgLoopFactory: the toolkit's loop on the base UI loop.
  SOUI::SMessageLoop* CreateMsgLoop() override;
  void DestroyMsgLoop(SOUI::SMessageLoop* loop) override;

  // `loop` and `delegate` are not owned and must outlive Exit.
  virtual void SetUp(base::MessageLoopForUI* loop, Delegate* delegate);
  virtual void Init(HINSTANCE instance, bool dpi_aware);
  // The toolkit loop's exit code (first instance) or 0.
  virtual int Run();
  virtual void Exit();
  // Other threads post tasks to the UI thread through it.
  virtual base::MessageLoopForUI* GetBaseLoop() const { return base_loop_; }

  bool IsSecondInstance() const { return second_instance_; }
  bool IsInitialised() const { return initialised_; }
  // A first instance whose start-up failed part-way (a step refused, such as
  // a thread the system would not start, or no main window): it runs no
  // loop, and Exit still ends what was started.
  bool HasStartFailed() const { return start_failed_; }
  SOUI::SApplication* GetToolkitApp() const { return toolkit_app_.get(); }

  // SingleAppInstance::SingleDelegate
  bool IsSingleInstance() override { return true; }
  std::wstring GetAppName() override;

  // Drops the toolkit application (and the Qt application this frame made),
  // so that no Qt object outlives the frame's own end. Call once no window
  // is left; the frame's own count is not touched.
  void DestroyToolkit();

 protected:
  ~ApplicationBase() override;

  // The file a second instance hands to the first; none by default.
  virtual std::wstring GetFileToHandOver() const { return {}; }
  // Makes sure a Qt GUI application exists before the first window-system
  // call. False when none can be had (no display).
  bool EnsureGuiApplication();

  SingleAppInstance* guard() { return guard_.get(); }

 private:
  void SetDpiAwareness();
  // Everything Init does once this process is the first instance.
  void InitFirstInstance();
  // Builds the toolkit and runs the product's steps; false when a step
  // failed or the main window could not be made.
  bool StartFirstInstance(HINSTANCE instance);
  bool RunStartSteps(HINSTANCE instance);
  // Writes the install record unless that was done already.
  void WriteInstallRecord();
  // A termination signal reached the running viewer.
  void OnSessionEnd(int signal);

  Delegate* delegate_ = nullptr;
  base::MessageLoopForUI* base_loop_ = nullptr;
  // Init's arguments, for a second start that becomes the first instance.
  HINSTANCE instance_ = nullptr;
  bool dpi_aware_ = false;
  std::unique_ptr<SingleAppInstance> guard_;
  std::unique_ptr<QApplication> owned_qt_app_;
  std::unique_ptr<SOUI::SApplication> toolkit_app_;
  std::unique_ptr<SOUI::SNotifyCenter> notify_center_;
  // From the loop's start to the end of Exit.
  std::unique_ptr<base::TerminationSignals> session_end_;
  bool pre_initialised_ = false;
  bool initialised_ = false;
  bool second_instance_ = false;
  bool start_failed_ = false;
  bool install_record_pending_ = false;
};

}  // namespace LM
