#include "capture/capture_app.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <optional>
#include <string>
#include <strings.h>

#include "capture/capture_texts.h"
#include "capture/scrn_cap_wnd.h"
#include "capture/selection_geometry.h"
#include "platform/screen/screen_grab.h"
#include "platform/screen/window_list.h"
#include "platform/win/os/named_mutex.h"
#include "platform/win/os/runtime_folder.h"
#include "platform/win/os/win_errors.h"
#include "platform/win/ui/qt_dialog_memory.h"
#include "platform/win/ui/window_system_probe.h"

namespace LM::capture {
namespace {

bool HasOpenSwitch(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (argv[i] && strcasecmp(argv[i], "-open") == 0) return true;
  return false;
}

// The user reads the failure in the viewer's language; the log line keeps
// the window system's own words too.
void TellFailure(const wchar_t* key, const QString& detail) {
  QString text = CaptureText(key);
  if (text.isEmpty()) text = detail;
  const QString line = text == detail ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')');
  std::fprintf(stderr, "Lumosnap: %s\n", line.toUtf8().constData());
  // Nobody could answer a box on a platform without a screen.
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    QMessageBox::critical(nullptr, QStringLiteral("Lumosnap"), text);
}

const wchar_t* GrabFailureKey(LM::screen::GrabError error) {
  switch (error) {
    case LM::screen::GrabError::kNoScreen: return L"IDS_CAPTURE_ERR_NOSCREEN";
    case LM::screen::GrabError::kEmptyPicture: return L"IDS_CAPTURE_ERR_EMPTY";
    case LM::screen::GrabError::kNoPortal: return L"IDS_CAPTURE_ERR_NOPORTAL";
    case LM::screen::GrabError::kRefused: return L"IDS_CAPTURE_ERR_REFUSED";
    case LM::screen::GrabError::kUnreadable: return L"IDS_CAPTURE_ERR_UNREADABLE";
    case LM::screen::GrabError::kUnsupported:
    case LM::screen::GrabError::kNone: break;
  }
  return L"IDS_CAPTURE_ERR_UNSUPPORTED";
}

}  // namespace

int RunLumosnap(int argc, char** argv, const SaveHooks& save_hooks) {
  if (!HasOpenSwitch(argc, argv)) return 0;
  LM::win::CNamedMutex instance;
  const DWORD created = instance.Create(L"LmImageCapture", true);
  if (created == LM::win::ERROR_ALREADY_EXISTS) return -1;
  if (created != LM::win::ERROR_SUCCESS) {
    std::string trouble;
    if (!LM::win::RuntimeFolder(&trouble).empty()) trouble = "error " + std::to_string(created);
    std::fprintf(stderr,
                 "Lumosnap: the single-instance guard is unavailable (%s); capturing all the same\n",
                 trouble.c_str());
  }

  // One window pixel per screen pixel: the selection, the frozen picture and
  // the copy all speak in the grab's pixels.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qunsetenv("QT_SCALE_FACTOR");
  // Qt aborts the process when its platform cannot connect: ask first, and
  // keep the asking connection until Qt has its own (a server that resets
  // when its last client leaves would otherwise drop Qt's).
  std::optional<LM::win::WindowSystemProbe> probe(std::in_place);
  if (probe->refusal() != LM::win::WindowSystemRefusal::kNone) {
    std::fprintf(stderr, "Lumosnap: nothing to capture: %s\n",
                 LM::win::WindowSystemRefusalText(probe->refusal()).c_str());
    return 1;
  }
  QApplication app(argc, argv);
  probe.reset();
  LM::win::KeepQtDialogStateOffDisk();
  InitCaptureLanguage();
  QApplication::setQuitOnLastWindowClosed(false);
  const LM::screen::ScreenGrab grab = LM::screen::GrabPrimaryScreen();
  if (grab.error != LM::screen::GrabError::kNone) {
    TellFailure(GrabFailureKey(grab.error), QString::fromStdWString(grab.reason));
    return 1;
  }
  const RECT screen{0, 0, grab.image.width(), grab.image.height()};
  CScrnCapWnd window(grab.image,
                     BuildCandidates(LM::screen::ListWindowRects(), grab.geometry.topLeft(), screen),
                     save_hooks);
  bool copied = false;
  window.set_on_copied([&] { copied = true; });
  window.setGeometry(QRect(grab.geometry.topLeft(), grab.image.size()));
  // Full screen puts the window above the panels and docks that a window
  // manager keeps over ordinary windows, and takes away any frame.
  window.showFullScreen();
  window.raise();
  window.activateWindow();
  window.setFocus();
  if (!window.isVisible() || !window.windowHandle()) {
    TellFailure(L"IDS_CAPTURE_ERR_NOWINDOW", QStringLiteral("no capture window"));
    return 1;
  }
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  // The end: after a copy the window goes and the guard is released, but on
  // X11 the copy lives only as long as its owner, so the process waits,
  // windowless, until another program takes the clipboard.
  QClipboard* clipboard = QGuiApplication::clipboard();
  QObject::connect(clipboard, &QClipboard::changed, &app, [&](QClipboard::Mode mode) {
    if (copied && !window.isVisible() && mode == QClipboard::Clipboard &&
        !clipboard->ownsClipboard())
      app.quit();
  });
  class CloseWatch : public QObject {
   public:
    explicit CloseWatch(std::function<void()> on_close) : on_close_(std::move(on_close)) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Close) QMetaObject::invokeMethod(this, on_close_, Qt::QueuedConnection);
      return false;
    }
   private:
    std::function<void()> on_close_;
  };
  CloseWatch watch([&] {
    if (window.isVisible()) return;
    if (copied && clipboard->ownsClipboard()) {
      instance.Close();
      return;
    }
    app.quit();
  });
  window.installEventFilter(&watch);
  app.exec();
  instance.Close();
  return 0;
}

}  // namespace LM::capture
