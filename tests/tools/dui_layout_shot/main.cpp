// dui_layout_shot LAYOUT.xml OUT.png: builds a <SOUI> layout file with the
// viewer's toolkit set-up (UI package 17 of the resource module, the
// languages beside the programs, the shell's control classes), offscreen,
// lets it settle for 300 ms, saves the window's picture and prints every
// control depth first as "depth tag name x y w h class". Exit 1 when the
// file is no layout.
//
// Items of a tile view come from code, never from a layout: the tool gives
// each tile view a sample adapter of 24 items numbered from 1, built from
// the layout's template, so that the picture shows the template in use.

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QWidget>
#include <pugixml.hpp>

#include "app/class_registrations.h"
#include "app/toolkit_setup.h"
#include "common/lang_manager.h"
#include "common/string_conversion.h"
#include "dui/s_tile_view_ex.h"
#include "platform/soui/lv_adapter_base.h"
#include "platform/soui/menu_wnd_hook.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_notify_center.h"
#include "platform/win/ui/window_messages.h"

namespace {

namespace fs = std::filesystem;

std::string Demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? name.get() : type.name();
}

void Print(SOUI::SWindow* window, int depth) {
  const QRect r = window->GetWindowRect();
  const std::string name = LM::UnicodeToUTF8(window->GetName());
  std::printf("%d %s %s %d %d %d %d %s\n", depth,
              LM::UnicodeToUTF8(window->GetObjectClass()).c_str(),
              name.empty() ? "-" : name.c_str(), r.x(), r.y(), r.width(), r.height(),
              Demangled(typeid(*window)).c_str());
  for (SOUI::SWindow* child : window->GetChildren()) Print(child, depth + 1);
}

class SampleTileAdapter : public SOUI::SLvAdapterBase {
 public:
  int getCount() override { return 24; }
  void getView(int position, SOUI::SItemPanel* panel, pugi::xml_node xmlTemplate) override {
    if (panel->GetChildrenCount() == 0) panel->InitFromXml(xmlTemplate);
    panel->SetWindowText(std::to_wstring(position + 1));
  }
};

void FillTileViews(SOUI::SWindow* window) {
  if (auto* tiles = dynamic_cast<SOUI::STileViewEx*>(window); tiles && !tiles->GetAdapter()) {
    SOUI::SAutoRefPtr<SampleTileAdapter> adapter(new SampleTileAdapter, false);
    tiles->SetAdapter(adapter.get());
  }
  for (SOUI::SWindow* child : window->GetChildren()) FillTileViews(child);
}

fs::path BinFolder(const char* argv0) {
  if (const char* bin = std::getenv("LUMO_BIN_DIR"); bin && *bin) return bin;
  return fs::absolute(argv0).parent_path().parent_path() / "bin";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dui_layout_shot LAYOUT.xml OUT.png\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(argv[1]);
  pugi::xml_node soui = doc.child("SOUI");
  if (!parsed || !soui) {
    std::fprintf(stderr, "%s: not a layout (%s)\n", argv[1],
                 parsed ? "no <SOUI> element" : parsed.description());
    return 1;
  }

  const fs::path bin = BinFolder(argv[0]);
  LM::CLangManager::GetInstance()->InitFromFolder(L"lang_idx.xml", (bin / "lang").wstring());
  SOUI::SNotifyCenter center;
  SOUI::SApplication app(LM::CreateToolkitRenderFactory(), nullptr);
  LM::SetWarningBox([](const std::wstring& text, const std::wstring&) {
    std::fprintf(stderr, "%s\n", LM::UnicodeToUTF8(text).c_str());
  });
  ResourceRecord record{};
  LM::LoadUiPackage(&app, &record);
  LM::RegisterShellClasses(&app);
  center.OnLoopStarted();

  SOUI::SHostWnd host;
  if (!host.Create(nullptr, 0, 0, 0, 0, 0, 0) || !host.InitFromXml(soui) || !host.GetRoot()) {
    std::fprintf(stderr, "%s: the layout could not be built\n", argv[1]);
    return 1;
  }
  FillTileViews(host.GetRoot());
  host.ShowWindow(SW_SHOWNORMAL);
  QDeadlineTimer settle(300);
  while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const QImage shot = host.GetHostWidget()->grab().toImage();
  Print(host.GetRoot(), 0);
  const bool saved = shot.save(QString::fromLocal8Bit(argv[2]));
  host.DestroyWindow();
  center.OnLoopEnded();
  SOUI::CMenuWndHook::UnInstallHook();
  ResRelease(&record);
  if (!saved) {
    std::fprintf(stderr, "%s: could not be written\n", argv[2]);
    return 1;
  }
  return 0;
}
