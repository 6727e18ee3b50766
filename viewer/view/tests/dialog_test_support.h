#pragma once
// Shared pieces of the dialog tests: a toolkit application reading the
// viewer's layouts from the source tree, the dialog that is running modally,
// and a way to act on it once it shows.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "common/string_conversion.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_host_widget.h"
#include "platform/soui/s_property_grid.h"
#include "platform/soui/s_res_provider_files.h"
#include "viewer/view/tests/view_test_support.h"

namespace dialog_test {

inline std::string SourceDir() {
  const char* dir = std::getenv("LUMO_SOURCE_DIR");
  return dir ? dir : ".";
}

// With `withArt`, the pictures drawn at build time are added first (when
// the build made them), so that the skins find them as the layouts load.
inline std::unique_ptr<SOUI::SApplication> MakeViewerApp(bool withArt = false) {
  view_test::EnsureApp();
  auto app = std::make_unique<SOUI::SApplication>(nullptr, nullptr);
  const char* bin = std::getenv("LUMO_BIN_DIR");
  const std::filesystem::path art =
      bin ? std::filesystem::path(bin).parent_path() / "art" / "viewer" : std::filesystem::path();
  if (withArt && !art.empty() && std::filesystem::is_directory(art)) {
    auto* pictures = new SOUI::SResProviderFiles;
    pictures->Init(art.wstring());
    app->AddResProvider(pictures, nullptr);
    pictures->Release();
  }
  auto* provider = new SOUI::SResProviderFiles;
  provider->Init(LM::UTF8ToUnicode(SourceDir() + "/res/ui/viewer"));
  app->AddResProvider(provider);
  provider->Release();
  app->TplRegisterFactory<SOUI::SPropertyGrid>();  // the application registers it
  return app;
}

// A left click in the middle of the control, as the user makes it.
inline void Click(SOUI::SWindow* control) {
  if (!control) return;
  const QPointF centre = QRectF(control->rect()).center();
  const QPointF global = control->mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(control, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(control, &release);
}

// The shown dialog of that class, if one runs.
template <class Dialog>
Dialog* RunningDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* host = dynamic_cast<SOUI::SHostWidget*>(widget);
    if (host && widget->isVisible())
      if (auto* dialog = dynamic_cast<Dialog*>(host->host())) return dialog;
  }
  return nullptr;
}

// Runs `act` on the dialog once it shows; a dialog that `act` leaves open
// is ended with -2 so that a failing test cannot hang in the modal loop.
template <class Dialog>
void WhenShown(std::function<void(Dialog*)> act) {
  QTimer::singleShot(0, [act] {
    Dialog* dialog = nullptr;
    view_test::PumpUntil([&] { return (dialog = RunningDialog<Dialog>()) != nullptr; });
    if (!dialog) return;
    QPointer<QWidget> window = dialog->GetHostWidget();
    act(dialog);
    QTimer::singleShot(3000, [window] {
      Dialog* left = RunningDialog<Dialog>();
      if (window && left && left->GetHostWidget() == window) left->EndDialog(-2);
    });
  });
}

}  // namespace dialog_test
