// The library's one export. The engine starts on the first call: the page
// sandbox is settled, then Qt WebEngine is brought up inside the host's
// running application, which it normally expects to do before the
// application exists.

#include <QApplication>
#include <QtGlobal>

#include "dui/web_engine.h"
#include "dui/web_engine/page_sandbox.h"
#include "dui/web_engine/qt_web_view.h"
#include "platform/base/logging.h"

// Qt WebEngine's own start-up, exported by its core library. Loaded after the
// application was made, the widgets library only warns and leaves it undone.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace SOUI {
namespace {

class QtWebEngine : public IWebEngine {
 public:
  explicit QtWebEngine(PageSandbox sandbox) : sandbox_(sandbox) {}
  std::unique_ptr<IWebView> CreateView() override {
    auto view = std::make_unique<QtWebView>();
    // The first view's profile started the engine, which has read its switches.
    if (!started_) ForgetPageSandboxSwitch(sandbox_);
    started_ = true;
    return view;
  }

 private:
  PageSandbox sandbox_;
  bool started_ = false;
};

IWebEngine* StartEngine() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    LOG(WARNING) << "web engine: the host has no widget application";
    return nullptr;
  }
  const PageSandbox sandbox = ApplyPageSandboxPolicy();
  // A host that shared its OpenGL contexts from the start has the context
  // the engine needs; another one must not replace it.
  if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
    QtWebEngineCore::initialize();
  // Without a shared OpenGL context (a platform with no OpenGL, such as the
  // offscreen one) the engine's views would crash on their first frame.
  if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
    LOG(WARNING) << "web engine: no OpenGL context can be shared with the engine on the "
                 << QGuiApplication::platformName().toStdString() << " platform";
    return nullptr;
  }
  return new QtWebEngine(sandbox);
}

}  // namespace
}  // namespace SOUI

extern "C" __attribute__((visibility("default"))) SOUI::IWebEngine* LumoWebEngine() {
  static SOUI::IWebEngine* engine = SOUI::StartEngine();
  return engine;
}
